// Running a command line typed at the prompt (through the outside-program
// service of process.h, which tells "could not start" apart from the
// command's own failure), and the terminal around it while the console has
// handed it back.
#include "platform/shell_command.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp850.h"
#include "platform/key_sequences.h"
#include "platform/plain_terminal.h"
#include "platform/stdin_input.h"
#include "platform/process.h"

namespace {


// One key press: its first byte, then whatever arrives with it (the rest of
// an escape sequence or of a UTF-8 character comes in one burst).
void read_one_key() {
  struct termios saved {};
  bool have_modes = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_modes) {
    struct termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  if (stdin_read_byte() >= 0)
    while (stdin_input_within(kEscDelayMs))
      if (stdin_read_byte() < 0) break;
  if (have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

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
  plain_terminal_attribute(0x07);
  plain_terminal_write("\x1b[H\x1b[2J");
  plain_terminal_flush();
}

void shell_screen_pause(const std::uint16_t* cells) {
  plain_terminal_move(25, 1);
  int attribute = -1;
  for (int c = 0; c < 80; ++c) {
    int a = cells[c] >> 8;
    if (a != attribute) plain_terminal_attribute(static_cast<std::uint8_t>(a));
    attribute = a;
    plain_terminal_put(static_cast<std::uint8_t>(cells[c] & 0xFF));
  }
  plain_terminal_attribute(0x07);
  plain_terminal_move(25, 79);
  plain_terminal_flush();
  read_one_key();
  // The message goes again once answered: when the program ends, the
  // terminal shows this screen, and the shell's prompt lands on row 25.
  plain_terminal_move(25, 1);
  plain_terminal_write("\x1b[2K");
  plain_terminal_flush();
}
