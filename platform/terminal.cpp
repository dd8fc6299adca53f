// The terminal console: video memory shown through ncursesw, the keyboard
// read as raw bytes from standard input and turned into the DOS stream by
// the key table (key_sequences.cpp).  Curses is used for output only; its
// own key handling is off so that every sequence goes through our table.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/key_sequences.h"
#include "platform/signals.h"
#include "platform/terminal_style.h"
#include "platform/terminal_type.h"
#include "platform/terminfo_keys.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

// How long a lone ESC may wait for the rest of an escape sequence.
// How long a key check that follows another empty one may wait for input.
constexpr int kIdleWaitMs = 10;

int winch_pipe[2] = {-1, -1};

void on_winch(int) {
  int saved = errno;
  char b = 1;
  if (winch_pipe[1] >= 0) (void)!write(winch_pipe[1], &b, 1);
  errno = saved;
}

// Handed back from a signal handler: only write() and tcsetattr().
struct termios shell_modes;
bool have_shell_modes = false;
char restore_bytes[512];
std::size_t restore_len = 0;
volatile std::sig_atomic_t in_program_mode = 0;

void restore_from_signal() {
  if (!in_program_mode) return;
  if (restore_len > 0) (void)!write(STDOUT_FILENO, restore_bytes, restore_len);
  if (have_shell_modes) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
  in_program_mode = 0;
}

void add_restore(const char* cap) {
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(cap);
  if (restore_len + n >= sizeof restore_bytes) return;
  std::memcpy(restore_bytes + restore_len, cap, n);
  restore_len += n;
}

// Curses needs a UTF-8 character type to show CP850's glyphs; only
// LC_CTYPE is touched, so that number formatting stays the C library's.
void choose_utf8_ctype() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

class TerminalBackend : public ConsoleBackend {
 public:
  void start() override {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) terminal_refuse("la entrada o la salida no es un terminal");
    if (const char* why = terminal_type_problem()) terminal_refuse(why);
    choose_utf8_ctype();
    have_shell_modes = tcgetattr(STDIN_FILENO, &shell_modes) == 0;

    // Our resize handler goes in before curses starts, so that curses
    // leaves SIGWINCH to us.
    if (pipe(winch_pipe) == 0) {
      for (int fd : winch_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      struct sigaction sa {};
      sa.sa_handler = on_winch;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(SIGWINCH, &sa, nullptr);
    }

    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) terminal_refuse("tipo de terminal desconocido (TERM)");
    set_term(screen_);
    cbreak();  // signals stay on: Ctrl-C is SIGINT
    noecho();
    nonl();    // Enter arrives as 0Dh
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    typeahead(-1);
    scrollok(stdscr, FALSE);
    struct termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
      modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);  // Ctrl-S / Ctrl-Q are keys
      tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    def_prog_mode();

    if (colours_wanted() && has_colors() && start_color() == OK) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        colours_ = 16;
      } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        colours_ = 8;
      }
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < colours_; ++fg) {
          int pair = pair_of(fg, bg);
          if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
        }
      }
    }

    add_restore(tigetstr("sgr0"));
    if (char* cup = tigetstr("cup"); cup != nullptr && cup != reinterpret_cast<char*>(-1)) {
      add_restore(tparm(cup, LINES - 1, 0));
    }
    add_restore(tigetstr("cnorm"));
    add_restore(tigetstr("rmcup"));
    add_restore("\r\n");
    in_program_mode = 1;
    signals_set_terminal_restore(restore_from_signal);

    family_ = terminal_family(std::getenv("TERM"));
    decoder_ = KeyDecoder(family_);
    for (TerminfoKey& key : terminfo_keys()) decoder_.add_sequence(std::move(key.terminal), std::move(key.dos));
    full_redraw_ = true;
  }

  bool has_colours() override { return colours_ > 0; }

  void flush(bool waiting) override {
    if (suspended_ || ended_) return;
    take_resize();
    if (too_small()) {
      show_too_small();
      if (!waiting) return;
      wait_until_big_enough();
    }
    const uint16_t* cells = console_cells();
    for (int i = 0; i < kConsoleCells; ++i) {
      if (full_redraw_ || cells[i] != shown_[i]) {
        draw_cell(i / kConsoleCols, i % kConsoleCols, cells[i]);
        shown_[i] = cells[i];
      }
    }
    full_redraw_ = false;
    wmove(stdscr, console_cursor_row(), console_cursor_col());
    wnoutrefresh(stdscr);
    doupdate();
  }

  bool key_waiting() override {
    read_input(0);
    if (decoder_.has_output()) {
      empty_run_ = 0;
      return true;
    }
    flush(true);
    // Only a loop that does nothing but ask for a key is made to wait: a
    // caller that did file work since its last look (printing, a copy) is
    // busy, and checks for a key between pieces of that work.
    const std::uint64_t calls = file_system_calls();
    if (empty_run_ > 0 && calls == calls_at_last_empty_) read_input(kIdleWaitMs);
    calls_at_last_empty_ = calls;
    if (decoder_.has_output()) {
      empty_run_ = 0;
      return true;
    }
    ++empty_run_;
    return false;
  }

  bool key_waiting_now() override {
    read_input(0);
    if (!decoder_.has_output()) return false;
    empty_run_ = 0;
    return true;
  }

  unsigned char key_read() override {
    read_input(0);
    while (!decoder_.has_output()) {
      flush(true);
      read_input(-1);
    }
    empty_run_ = 0;
    return decoder_.take();
  }

  void beep() override {
    if (suspended_ || ended_) {
      (void)!write(STDOUT_FILENO, "\a", 1);
    } else {
      ::beep();
    }
  }

  void suspend() override {
    if (suspended_ || ended_) return;
    flush(false);
    endwin();
    in_program_mode = 0;
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_ || ended_) return;
    suspended_ = false;
    reset_prog_mode();
    in_program_mode = 1;
    clearok(curscr, TRUE);
    full_redraw_ = true;
    resized_ = true;  // the outside command may have seen the window change
    flush(false);
  }

  void end() override {
    if (ended_) return;
    if (suspended_) {
      reset_prog_mode();
      suspended_ = false;
    }
    flush(false);
    ended_ = true;
    endwin();
    in_program_mode = 0;
    signals_set_terminal_restore(nullptr);
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  int pair_of(int fg, int bg) const { return bg * colours_ + (fg ^ 7); }

  void draw_cell(int row, int col, uint16_t cell) {
    unsigned char ch = static_cast<unsigned char>(cell & 0xFF);
    CellStyle st = cell_style(static_cast<unsigned char>(cell >> 8), colours_);
    wchar_t text[2] = {static_cast<wchar_t>(cp850_glyph(ch)), L'\0'};
    if (st.invisible || wcwidth(text[0]) != 1) text[0] = L' ';
    attr_t attrs = A_NORMAL;
    if (st.bold) attrs |= A_BOLD;
    if (st.blink) attrs |= A_BLINK;
    if (st.reverse) attrs |= A_REVERSE;
    if (st.underline) attrs |= A_UNDERLINE;
    short pair = colours_ > 0 ? static_cast<short>(pair_of(st.fg, st.bg)) : 0;
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    // The last cell of the window answers ERR (the cursor cannot advance)
    // but is written all the same.
    mvwadd_wch(stdscr, row, col, &cc);
  }

  void take_resize() {
    if (winch_pipe[0] >= 0) {
      char buf[64];
      while (read(winch_pipe[0], buf, sizeof buf) > 0) resized_ = true;
    }
    if (!resized_) return;
    resized_ = false;
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resize_term(ws.ws_row, ws.ws_col);
    }
    werase(stdscr);
    clearok(curscr, TRUE);
    full_redraw_ = true;
  }

  bool too_small() const { return LINES < kConsoleRows || COLS < kConsoleCols; }

  void show_too_small() {
    const TooSmallText text = console_too_small_text(COLS, LINES);
    werase(stdscr);
    int row = 0;
    for (const char* line : text.lines) {
      if (row >= LINES) break;
      mvwaddnstr(stdscr, row++, 0, line, COLS);
    }
    wmove(stdscr, 0, 0);
    wnoutrefresh(stdscr);
    doupdate();
    full_redraw_ = true;
  }

  // Keys typed meanwhile are read and dropped with a beep: the user cannot
  // see what they would act on, and after the wait they would act on a
  // screen that was not there when they were typed.
  void wait_until_big_enough() {
    while (too_small()) {
      struct pollfd p[2] = {{winch_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (winch_pipe[0] < 0) return;
      poll(p, 2, 500);
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) drop_input();
      take_resize();
      if (too_small()) show_too_small();
    }
    take_resize();
  }

  // Reads what standard input holds, waiting up to timeout_ms (-1: until
  // something comes) for the first byte; an incomplete escape sequence or
  // UTF-8 character then gets the Esc delay to complete.  Nothing is read
  // while the window is too small: that is waited out first.
  void read_input(int timeout_ms) {
    take_resize();
    if (too_small()) flush(true);
    if (!wait_readable(timeout_ms)) return;
    read_available();
    while (decoder_.waiting_for_more()) {
      if (!wait_readable(kEscDelayMs, false)) {
        decoder_.no_more_bytes();
        break;
      }
      read_available();
    }
    if (decoder_.take_beeps() > 0) beep();
  }

  // True when standard input has bytes.  A resize arriving meanwhile is
  // drawn at once (when follow_resize) and the wait goes on.  The resize is
  // taken before the bytes: a key that came after the window was made too
  // small must not be read as if the screen were there.
  bool wait_readable(int timeout_ms, bool follow_resize = true) {
    for (;;) {
      struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {winch_pipe[0], POLLIN, 0}};
      int n = poll(p, follow_resize && winch_pipe[0] >= 0 ? 2 : 1, timeout_ms);
      if (n < 0 && errno == EINTR) {
        if (break_connected()) return false;  // let the caller see the break
        continue;
      }
      if (n <= 0) return false;
      if (follow_resize && (p[1].revents & POLLIN)) {
        flush(true);
        continue;
      }
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return true;
    }
  }

  // The bytes standard input holds; 0 when there were none to read.  The
  // terminal gone away ends the program as a hang-up does.
  ssize_t read_bytes(unsigned char* buf, std::size_t size) {
    ssize_t n = read(STDIN_FILENO, buf, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    if (n <= 0) console_terminal_lost();
    return n;
  }

  void read_available() {
    unsigned char buf[256];
    ssize_t n = read_bytes(buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i]);
  }

  // One beep for what came in one read: a key, or a burst of them.
  void drop_input() {
    unsigned char buf[256];
    if (read_bytes(buf, sizeof buf) > 0) beep();
  }

  SCREEN* screen_ = nullptr;
  int colours_ = 0;
  TerminalFamily family_ = TerminalFamily::kXterm;
  KeyDecoder decoder_;
  uint16_t shown_[kConsoleCells] = {};
  bool full_redraw_ = true;
  bool resized_ = false;
  bool suspended_ = false;
  bool ended_ = false;
  long empty_run_ = 0;
  std::uint64_t calls_at_last_empty_ = 0;
};

}  // namespace

ConsoleBackend* terminal_backend() {
  static TerminalBackend backend;
  return &backend;
}
