// ANSI output and termios keyboard mode for the launcher's terminal.
#include "platform/plain_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp850.h"
#include "platform/key_sequences.h"
#include "platform/stdin_input.h"
#include "platform/terminal_style.h"
#include "platform/terminal_type.h"

namespace {

// DOS colour numbers (blue 1, green 2, cyan 3, red 4, ...) in ANSI's order
// (red 1, green 2, yellow 3, blue 4, ...).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Reset the colours, leave the alternate screen, show the cursor.
constexpr char kLeave[] = "\x1b[0m\x1b[?1049l\x1b[?25h";

bool g_started = false;
bool g_keyboard_taken = false;
bool g_have_saved_modes = false;
struct termios g_saved_modes;
std::string g_out;

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void take_keyboard() {
  if (!g_have_saved_modes || g_keyboard_taken) return;
  struct termios raw = g_saved_modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  g_keyboard_taken = true;
}

void give_keyboard() {
  if (!g_keyboard_taken) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  g_keyboard_taken = false;
}

// Only async-signal-safe calls: the terminal back, then the default action.
void on_fatal_signal(int signal_number) {
  if (g_started) {
    ssize_t ignored = ::write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
    (void)ignored;
  }
  if (g_have_saved_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// True when the terminal on standard output is smaller than rows x columns;
// a size that cannot be told counts as large enough.
bool smaller_than(int rows, int columns, struct winsize& ws) {
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  return ws.ws_row < rows || ws.ws_col < columns;
}

bool smaller_than(int rows, int columns) {
  struct winsize ws {};
  return smaller_than(rows, columns, ws);
}

// True when standard input has something within `milliseconds`: a byte, its
// end or an error (all of which a read then reports).
bool input_within(int milliseconds) {
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, milliseconds);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// Reads what standard input holds and throws it away, with one beep.
// Result: false at the end of input.
bool drop_input() {
  char buffer[256];
  ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
  if (n > 0) {
    plain_terminal_beep();
    plain_terminal_flush();
  }
  return true;
}

}  // namespace

void plain_terminal_start() {
  if (g_started) return;
  if (::isatty(STDOUT_FILENO))
    if (const char* why = terminal_type_problem()) terminal_refuse(why);
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &g_saved_modes) == 0) g_have_saved_modes = true;
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(s, &action, nullptr);
  std::atexit(plain_terminal_stop);
  g_started = true;
  take_keyboard();
  g_out += "\x1b[?1049h";
  plain_terminal_attribute(0x07);
  g_out += "\x1b[2J\x1b[H";
}

void plain_terminal_stop() {
  if (!g_started) return;
  plain_terminal_flush();
  write_all(kLeave, sizeof kLeave - 1);
  give_keyboard();
  g_started = false;
}

void plain_terminal_suspend() {
  plain_terminal_flush();
  give_keyboard();
}

void plain_terminal_resume() { take_keyboard(); }

void plain_terminal_move(int row, int column) {
  g_out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void plain_terminal_attribute(std::uint8_t attribute) {
  int foreground = attribute & 0x07;
  bool bright = (attribute & 0x08) != 0;
  int background = (attribute >> 4) & 0x07;
  bool blink = (attribute & 0x80) != 0;
  std::string sgr = "\x1b[0";
  if (!colours_wanted()) {
    if (bright) sgr += ";1";
    if (background != 0) sgr += ";7";
  } else {
    sgr += ";" + std::to_string((bright ? 90 : 30) + kAnsiColour[foreground]);
    sgr += ";" + std::to_string(40 + kAnsiColour[background]);
  }
  if (blink) sgr += ";5";
  g_out += sgr + "m";
}

void plain_terminal_put(std::uint8_t cp850) { utf8_append(cp850_glyph(cp850), g_out); }

void plain_terminal_beep() { g_out += '\a'; }

void plain_terminal_write(const char* text) {
  plain_terminal_flush();
  write_all(text, std::strlen(text));
}

void plain_terminal_flush() {
  if (g_out.empty()) return;
  write_all(g_out.data(), g_out.size());
  g_out.clear();
}

bool plain_terminal_wait_for_size(int rows, int columns) {
  bool waited = false;
  int shown_rows = -1, shown_columns = -1;
  for (;;) {
    struct winsize ws {};
    if (!smaller_than(rows, columns, ws)) {
      if (waited) {
        g_out += "\x1b[0m\x1b[2J";
        plain_terminal_flush();
      }
      return waited;
    }
    if (ws.ws_row != shown_rows || ws.ws_col != shown_columns) {
      shown_rows = ws.ws_row;
      shown_columns = ws.ws_col;
      char now[64];
      std::snprintf(now, sizeof now, "Ahora: %d x %d.", shown_columns, shown_rows);
      char needed[64];
      std::snprintf(needed, sizeof needed, "hacen falta %d columnas", columns);
      char lines[64];
      std::snprintf(lines, sizeof lines, "y %d l\xC3\xADneas.", rows);
      g_out += "\x1b[0m\x1b[2J\x1b[1;1HVentana demasiado peque\xC3\xB1" "a:\x1b[2;1H";
      g_out += needed;
      g_out += "\x1b[3;1H";
      g_out += lines;
      g_out += "\x1b[4;1H";
      g_out += now;
      plain_terminal_flush();
    }
    waited = true;
    if (input_within(200) && !drop_input()) ::poll(nullptr, 0, 200);
  }
}

int plain_terminal_read_key(int rows, int columns) {
  plain_terminal_flush();
  // The size is looked at again once a key has come: the window may have
  // been made smaller just before it was pressed.
  for (;;) {
    bool key = input_within(200);
    if (smaller_than(rows, columns)) return kPlainTerminalTooSmall;
    if (key) break;
  }
  int first = stdin_read_byte();
  if (first < 0) return -1;
  if (first == 0x1B) {
    // The rest of an escape sequence arrives at once; Esc alone does not.
    while (stdin_input_within(kEscDelayMs))
      if (stdin_read_byte() < 0) break;
  } else if (first >= 0xC0) {
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    while (more-- > 0 && stdin_input_within(kEscDelayMs))
      if (stdin_read_byte() < 0) break;
  }
  return first;
}
