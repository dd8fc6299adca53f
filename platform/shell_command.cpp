// Running a command line typed at the prompt (through the outside-program
// service of process.h, which tells "could not start" apart from the
// command's own failure), and the terminal around it while the console has
// handed it back.
#include "platform/shell_command.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp850.h"
#include "platform/key_poll.h"
#include "platform/plain_terminal.h"
#include "platform/process.h"


bool shell_command_run(const unsigned char* command_line, std::size_t length) {
  std::string text = cp850_to_utf8(command_line, length);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  // What the program has printed so far reaches its file or pipe first, so
  // that a command can work on it.
  std::fflush(nullptr);
  // The printer stream may have set SIGPIPE aside for the program; an
  // ignored signal stays ignored across exec, so the command gets the usual
  // one.  The program writes nothing while the command runs.
  struct sigaction plain {}, old_pipe {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(SIGPIPE, &plain, &old_pipe);
  int status = process_run_command_line(text.c_str());
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  return status != kProcessNotStarted;
}

void shell_screen_clear() {
  std::string out;
  ansi_attribute(out, 0x07);
  out += "\x1b[H\x1b[2J";
  ansi_send(out);
}

void shell_screen_pause(const std::uint16_t* cells) {
  std::string out;
  ansi_move(out, 25, 1);
  int attribute = -1;
  for (int c = 0; c < 80; ++c) {
    const auto a = static_cast<std::uint8_t>(cells[c] >> 8);
    if (a != attribute) ansi_attribute(out, a);
    attribute = a;
    ansi_cell(out, static_cast<std::uint8_t>(cells[c] & 0xFF), a);
  }
  ansi_attribute(out, 0x07);
  ansi_move(out, 25, 79);
  ansi_send(out);
  // One key press, consumed whole (an escape sequence or a UTF-8 character
  // with it), read without echo.
  const bool taken = key_poll_start();
  key_poll_within(-1);
  if (taken) key_poll_stop();
  // The message goes again once answered: when the program ends, the
  // terminal shows this screen, and the shell's prompt lands on row 25.
  out.clear();
  ansi_move(out, 25, 1);
  out += "\x1b[2K";
  ansi_send(out);
}
