// The plain terminal backend of the console: ANSI output, the keyboard in
// non-canonical mode through key_poll.h, keys through the key table.
#include "platform/plain_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/cp850.h"
#include "platform/key_poll.h"
#include "platform/key_sequences.h"
#include "platform/signals.h"
#include "platform/stdin_input.h"
#include "platform/terminal_style.h"
#include "platform/terminal_type.h"
#include "platform/terminfo_keys.h"

namespace {

// Reset the colours, leave the alternate screen, show the cursor.
constexpr char kLeave[] = "\x1b[0m\x1b[?1049l\x1b[?25h";
// How often the window's size is looked at while a key is waited for.
constexpr int kSizeLookMs = 200;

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

volatile std::sig_atomic_t in_program_mode = 0;

// Only async-signal-safe calls: run from the handler of a signal that ends
// the program.
void restore_from_signal() {
  if (in_program_mode) (void)!::write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  key_poll_restore_from_signal();
}

// True when the terminal on standard output is smaller than the console; a
// size that cannot be told (a file or a pipe) counts as large enough.
bool too_small(struct winsize& ws) {
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  return ws.ws_row < kConsoleRows || ws.ws_col < kConsoleCols;
}

bool too_small() {
  struct winsize ws {};
  return too_small(ws);
}

class PlainBackend : public ConsoleBackend {
 public:
  void start() override {
    text_only_ = !::isatty(STDOUT_FILENO);
    if (!text_only_) {
      if (const char* why = terminal_type_problem()) terminal_refuse(why);
      for (TerminfoKey& key : terminfo_keys()) decoder_.add_sequence(std::move(key.terminal), std::move(key.dos));
    }
    key_poll_start();
    if (text_only_) {
      // A file or a pipe gets the text of the screen, never the codes
      // that draw it.
      for (int i = 0; i < kConsoleCells; ++i) written_[i] = false;
      return;
    }
    in_program_mode = 1;
    signals_set_terminal_restore(restore_from_signal);
    out_ += "\x1b[?1049h";
    ansi_attribute(out_, 0x07);
    out_ += "\x1b[2J\x1b[H";
    // The terminal was cleared: it shows the blank video memory.
    const uint16_t* cells = console_cells();
    for (int i = 0; i < kConsoleCells; ++i) {
      shown_[i] = cells[i];
      known_[i] = true;
      written_[i] = false;
    }
  }

  bool has_colours() override { return colours_wanted(); }

  void mark_written(int first, int count) override {
    for (int i = first; i < first + count && i < kConsoleCells; ++i)
      if (i >= 0) written_[i] = true;
  }

  // Before a key wait or an outside program (waiting), a terminal smaller
  // than the console is waited for with a message, and the whole screen is
  // then sent again.
  void flush(bool waiting) override {
    if (ended_) return;
    if (text_only_) return flush_text();
    if (waiting && wait_for_size()) send_all_again();
    const uint16_t* cells = console_cells();
    int at_row = 0, at_column = 0;
    int attribute = -1;
    for (int i = 0; i < kConsoleCells; ++i) {
      if (!written_[i]) continue;
      written_[i] = false;
      if (known_[i] && shown_[i] == cells[i]) continue;
      const int r = i / kConsoleCols + 1, c = i % kConsoleCols + 1;
      const auto a = static_cast<std::uint8_t>(cells[i] >> 8);
      if (at_row != r || at_column != c) ansi_move(out_, r, c);
      if (attribute != a) ansi_attribute(out_, a);
      ansi_cell(out_, static_cast<std::uint8_t>(cells[i] & 0xFF), a);
      attribute = a;
      at_row = r;
      at_column = c + 1;
      shown_[i] = cells[i];
      known_[i] = true;
    }
    ansi_move(out_, console_cursor_row() + 1, console_cursor_col() + 1);
    ansi_send(out_);
  }

  bool key_waiting() override {
    if (decoder_.has_output()) return true;
    if (ended_input_) return false;
    flush(true);
    read_key(0);
    return decoder_.has_output();
  }

  bool key_waiting_now() override {
    if (decoder_.has_output()) return true;
    if (ended_input_) return false;
    read_key(0);
    return decoder_.has_output();
  }

  unsigned char key_read() override {
    int key = key_within(-1);
    return key < 0 ? 0 : static_cast<unsigned char>(key);
  }

  // The window made smaller while the key is waited for may have lost what
  // it showed outside its new size: the size is waited for and the whole
  // screen sent again. The size is looked at again once a key has come: the
  // window may have been made smaller just before it was pressed.
  int key_within(int milliseconds) override {
    if (decoder_.has_output()) return decoder_.take();
    flush(true);
    if (ended_input_) return kConsoleInputEnd;
    for (;;) {
      int slice = milliseconds < 0 || milliseconds > kSizeLookMs ? kSizeLookMs : milliseconds;
      bool key = stdin_input_within(slice);
      if (too_small()) {
        send_all_again();
        flush(true);
        continue;
      }
      if (key) {
        const int bytes = read_key_bytes();
        if (decoder_.has_output()) return decoder_.take();
        if (bytes > 0) return kConsoleUnknownKey;
        return kConsoleInputEnd;
      }
      if (milliseconds >= 0) {
        milliseconds -= slice;
        if (milliseconds <= 0) return kConsoleNoKey;
      }
    }
  }

  void beep() override {
    if (!text_only_) out_ += '\a';
  }

  void suspend() override {
    if (suspended_ || ended_) return;
    flush(true);
    key_poll_stop();
    signals_set_terminal_restore(restore_from_signal);
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_ || ended_) return;
    suspended_ = false;
    key_poll_start();
    signals_set_terminal_restore(restore_from_signal);
    forget_terminal();
  }

  void write_through(const char* text) override {
    if (ended_) {
      write_all(text, std::strlen(text));
      return;
    }
    flush(true);
    write_all(text, std::strlen(text));
    forget_terminal();
  }

  void end() override {
    if (ended_) return;
    flush(false);
    ended_ = true;
    if (!text_only_) write_all(kLeave, sizeof kLeave - 1);
    in_program_mode = 0;
    key_poll_stop();
    signals_set_terminal_restore(nullptr);
  }

 private:
  // Standard output is no terminal: each row written over since the last
  // flush goes out as a line of UTF-8 text, without its frame characters
  // and blanks around, so that a log holds the messages and nothing else.
  void flush_text() {
    const uint16_t* cells = console_cells();
    std::string text;
    for (int r = 0; r < kConsoleRows; ++r) {
      bool changed = false;
      for (int c = 0; c < kConsoleCols; ++c) {
        const int i = r * kConsoleCols + c;
        if (written_[i] && shown_[i] != cells[i]) changed = true;
        written_[i] = false;
        shown_[i] = cells[i];
      }
      if (!changed) continue;
      std::string row;
      for (int c = 0; c < kConsoleCols; ++c) {
        const auto code = static_cast<unsigned char>(cells[r * kConsoleCols + c] & 0xFF);
        const char32_t ch = cp850_to_unicode(code);
        // Box drawing, block and shade characters.
        const bool frame = ch >= 0x2500 && ch <= 0x259F;
        if (frame || code < 0x20)
          row += ' ';
        else
          utf8_append(ch, row);
      }
      const std::size_t first = row.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      row = row.substr(first, row.find_last_not_of(' ') - first + 1);
      text += row + "\n";
    }
    write_all(text.data(), text.size());
  }

  // Cells left alone keep what an outside program put there; cells written
  // over are sent again whatever was sent before.
  void forget_terminal() {
    for (bool& k : known_) k = false;
  }

  void send_all_again() {
    forget_terminal();
    for (bool& w : written_) w = true;
  }

  // Waits while the terminal is smaller than the console, showing a message
  // that says so (redrawn when the size changes). Keys typed meanwhile are
  // dropped with a beep: the user cannot see what they would act on.
  // Result: true when it waited, the screen having been cleared.
  bool wait_for_size() {
    bool waited = false;
    int shown_rows = -1, shown_columns = -1;
    for (;;) {
      struct winsize ws {};
      if (!too_small(ws)) {
        if (waited) {
          out_ += "\x1b[0m\x1b[2J";
          ansi_send(out_);
        }
        return waited;
      }
      if (ws.ws_row != shown_rows || ws.ws_col != shown_columns) {
        shown_rows = ws.ws_row;
        shown_columns = ws.ws_col;
        const TooSmallText text = console_too_small_text(shown_columns, shown_rows);
        out_ += "\x1b[0m\x1b[2J";
        for (int line = 0; line < kTooSmallLines; ++line) {
          ansi_move(out_, line + 1, 1);
          out_ += text.lines[line];
        }
        ansi_send(out_);
      }
      waited = true;
      if (stdin_input_within(kSizeLookMs) && !drop_input()) ::poll(nullptr, 0, kSizeLookMs);
    }
  }

  // Reads what standard input holds and throws it away, with one beep.
  // Result: false at the end of input.
  bool drop_input() {
    char buffer[256];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
    if (n > 0) {
      beep();
      ansi_send(out_);
    }
    return true;
  }

  // One key press, waited for up to milliseconds.
  void read_key(int milliseconds) {
    if (stdin_input_within(milliseconds)) read_key_bytes();
  }

  // One key press; the end of input is remembered: every key wait then
  // ends at once. Every key press is a key here, so nothing the decoder
  // drops is answered with a beep. Result: the bytes read.
  int read_key_bytes() {
    const int bytes = stdin_read_key(decoder_);
    if (bytes == 0) ended_input_ = true;
    decoder_.take_beeps();
    return bytes;
  }

  std::string out_;
  KeyDecoder decoder_{terminal_family(std::getenv("TERM"))};
  uint16_t shown_[kConsoleCells] = {};
  bool known_[kConsoleCells] = {};
  bool written_[kConsoleCells] = {};
  bool suspended_ = false;
  bool ended_ = false;
  bool ended_input_ = false;
  bool text_only_ = false;  // standard output is a file or a pipe
};

}  // namespace

ConsoleBackend* plain_backend() {
  static PlainBackend backend;
  return &backend;
}

void ansi_move(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void ansi_attribute(std::string& out, std::uint8_t attribute) {
  const CellStyle st = cell_style(attribute, colours_wanted() ? 16 : 0);
  std::string sgr = "\x1b[0";
  if (st.fg < 0) {
    if (st.bold) sgr += ";1";
    if (st.underline) sgr += ";4";
    if (st.reverse) sgr += ";7";
  } else {
    sgr += ";" + std::to_string(st.fg < 8 ? 30 + st.fg : 90 + st.fg - 8);
    sgr += ";" + std::to_string(40 + st.bg);
  }
  if (st.blink) sgr += ";5";
  out += sgr + "m";
}

void ansi_cell(std::string& out, std::uint8_t cp850, std::uint8_t attribute) {
  const bool invisible = !colours_wanted() && cell_style(attribute, 0).invisible;
  utf8_append(cp850_glyph(invisible ? ' ' : cp850), out);
}

void ansi_send(std::string& out) {
  if (out.empty()) return;
  write_all(out.data(), out.size());
  out.clear();
}
