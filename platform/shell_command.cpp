// Running a command line through /bin/sh -c, telling "could not start"
// apart from the command's own failure through a close-on-exec pipe; and
// the terminal around it while the console has handed it back.
#include "platform/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp850.h"
#include "platform/plain_terminal.h"

namespace {

const char* interpreter = nullptr;

bool input_within(int milliseconds) {
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, milliseconds);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLIN);
}

int read_byte() {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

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
  if (read_byte() >= 0)
    while (input_within(25))
      if (read_byte() < 0) break;
  if (have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

void shell_command_set_interpreter(const char* path) { interpreter = path; }

bool shell_command_run(const unsigned char* command_line, std::size_t length) {
  std::string text = cp850_to_utf8(command_line, length);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  const char* shell = interpreter != nullptr ? interpreter : "/bin/sh";
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(SIGINT, &plain, nullptr);
    ::sigaction(SIGQUIT, &plain, nullptr);
    // The printer stream may have set SIGPIPE aside for the program; the
    // command gets the usual one.
    ::sigaction(SIGPIPE, &plain, nullptr);
    ::close(report[0]);
    ::execl(shell, "sh", "-c", text.c_str(), static_cast<char*>(nullptr));
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  bool started = false;
  if (child > 0) {
    int error = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    started = n == 0;  // the pipe closed on exec
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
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
}
