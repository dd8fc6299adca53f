// A small program on the terminal console for the end-to-end tests: row 1
// says READY; row 3 shows the bytes of the keyboard stream that came
// together (one key) in hex, numbered: "3: 00 48"; "q" ends with exit code 0,
// "T" sends the program SIGTERM.  With the argument "break" the user break
// is connected and Ctrl-C shows BREAK on row 2 instead of ending.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/signals.h"

namespace {

void put(int row, int col, const char* text, unsigned char attr = 0x07) {
  uint16_t* video = console_video();
  for (int i = 0; text[i] != '\0' && col + i < kConsoleCols; ++i) {
    video[row * kConsoleCols + col + i] = static_cast<uint16_t>(attr << 8 | static_cast<unsigned char>(text[i]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool with_break = argc > 1 && std::strcmp(argv[1], "break") == 0;
  console_start();
  if (with_break) break_connect(true);
  put(0, 0, "READY");
  put(24, 79, "#", 0x4E);
  int keys = 0;
  char line[kConsoleCols + 1] = "";
  bool new_key = true;
  bool after_zero = false;
  for (;;) {
    if (with_break && break_take()) put(1, 0, "BREAK");
    if (!console_key_waiting()) {
      new_key = true;
      continue;
    }
    unsigned char b = console_key_read();
    if (new_key) std::snprintf(line, sizeof line, "%d:", ++keys);
    new_key = false;
    std::size_t len = std::strlen(line);
    if (len + 4 < sizeof line) std::snprintf(line + len, sizeof line - len, " %02X", b);
    put(2, 0, "                                                                                ");
    put(2, 0, line);
    bool scan_code = after_zero;  // the second byte of an extended key
    after_zero = !scan_code && b == 0;
    if (scan_code) continue;
    if (b == 'q') break;
    if (b == 'T') std::raise(SIGTERM);
  }
  console_end();
  return 0;
}
