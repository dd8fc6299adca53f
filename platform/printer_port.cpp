// The printer destination: a stdio stream on a file, a device or a pipe.
#include "platform/printer_port.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

FILE* stream = nullptr;
bool piped = false;
bool failed = false;  // opening failed; bytes are dropped until the next close
bool exit_hook = false;

void open_destination() {
  if (!exit_hook) {
    std::atexit(printer_port_close);
    exit_hook = true;
  }
  const char* name = std::getenv("DIC_PRINTER");
  if (name == nullptr || name[0] == '\0') name = "PRN.TXT";
  if (name[0] == '|') {
    std::fflush(nullptr);
    stream = popen(name + 1, "w");
    piped = true;
    // A command that stops reading must not end the program through
    // SIGPIPE: printer errors are not looked at.  (Set after the command has
    // started, so that the command itself keeps the usual SIGPIPE.)
    std::signal(SIGPIPE, SIG_IGN);
  } else {
    stream = std::fopen(name, "ab");
    piped = false;
  }
  failed = stream == nullptr;
}

}  // namespace

void printer_port_write(const unsigned char* data, std::size_t size) {
  if (stream == nullptr && !failed) open_destination();
  if (stream == nullptr) return;
  std::fwrite(data, 1, size, stream);
}

void printer_port_flush() {
  if (stream != nullptr) std::fflush(stream);
}

void printer_port_close() {
  if (stream != nullptr) {
    if (piped)
      pclose(stream);
    else
      std::fclose(stream);
  }
  stream = nullptr;
  piped = false;
  failed = false;
}
