// Screen cells, window and cursor of the launcher, shown through the plain
// terminal or written as snapshots for tests.
#include "launcher/text_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/key_poll.h"
#include "platform/plain_terminal.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::uint8_t kNormal = 0x07;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kNormal;
};

struct Console {
  Cell cells[kRows][kColumns];
  // What the terminal shows, where known: an outside program or a write to
  // standard output may change any cell behind our back.
  Cell sent[kRows][kColumns];
  bool known[kRows][kColumns] = {};
  bool dirty[kRows][kColumns] = {};
  int left = 1, top = 1, right = kColumns, bottom = kRows;
  int column = 1, row = 1;  // window coordinates; column may be width + 1
  std::uint8_t attribute = kNormal;
  int beeps = 0;
  std::string snapshot_file;  // headless when not empty
  bool started = false;
};

Console g;

int width() { return g.right - g.left + 1; }
int height() { return g.bottom - g.top + 1; }

bool headless() { return !g.snapshot_file.empty(); }

void set_cell(int screen_row, int screen_column, std::uint8_t character) {
  Cell& c = g.cells[screen_row - 1][screen_column - 1];
  c.character = character;
  c.attribute = g.attribute;
  g.dirty[screen_row - 1][screen_column - 1] = true;
}

void scroll_window() {
  for (int r = g.top; r < g.bottom; ++r)
    for (int c = g.left; c <= g.right; ++c) {
      g.cells[r - 1][c - 1] = g.cells[r][c - 1];
      g.dirty[r - 1][c - 1] = true;
    }
  for (int c = g.left; c <= g.right; ++c) set_cell(g.bottom, c, ' ');
}

void next_row() {
  g.column = 1;
  if (g.row < height())
    ++g.row;
  else
    scroll_window();
}

void put_character(std::uint8_t b) {
  switch (b) {
    case '\n':
      next_row();
      return;
    case '\r':
      g.column = 1;
      return;
    case '\a':
      ++g.beeps;
      if (!headless()) plain_terminal_beep();
      return;
    default:
      break;
  }
  if (g.column > width()) next_row();
  set_cell(g.top + g.row - 1, g.left + g.column - 1, b);
  ++g.column;
}

int cursor_screen_row() { return g.top + g.row - 1; }
int cursor_screen_column() { return g.left + (g.column > width() ? width() : g.column) - 1; }

// Cells left alone keep what an outside program put there; cells written
// over are sent again whatever we sent before.
void forget_terminal() {
  for (auto& row : g.known)
    for (bool& k : row) k = false;
}

void send_all_again() {
  forget_terminal();
  for (auto& row : g.dirty)
    for (bool& d : row) d = true;
}

// Sends the cells written since the last time. Before a key wait or an
// outside program (wait_for_size), a terminal smaller than the screen is
// waited for with a message, and the whole screen is then sent again.
void show(bool wait_for_size = true) {
  if (headless()) return;
  if (wait_for_size && plain_terminal_wait_for_size(kRows, kColumns)) send_all_again();
  int at_row = 0, at_column = 0;
  int attribute = -1;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      if (!g.dirty[r][c]) continue;
      g.dirty[r][c] = false;
      const Cell& cell = g.cells[r][c];
      Cell& shown = g.sent[r][c];
      if (g.known[r][c] && shown.character == cell.character && shown.attribute == cell.attribute) continue;
      if (at_row != r + 1 || at_column != c + 1) plain_terminal_move(r + 1, c + 1);
      if (attribute != cell.attribute) plain_terminal_attribute(cell.attribute);
      plain_terminal_put(cell.character);
      attribute = cell.attribute;
      at_row = r + 1;
      at_column = c + 2;
      shown = cell;
      g.known[r][c] = true;
    }
  plain_terminal_move(cursor_screen_row(), cursor_screen_column());
  plain_terminal_flush();
}

void snapshot(const std::string& event) {
  if (!headless()) return;
  std::FILE* f = std::fopen(g.snapshot_file.c_str(), "ab");
  if (f == nullptr) return;
  std::fprintf(f, "=== %s\ncursor %d %d\nbeeps %d\n", event.c_str(), cursor_screen_row(), cursor_screen_column(),
               g.beeps);
  g.beeps = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) std::fputc(g.cells[r][c].character, f);
    std::fputc('\n', f);
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) std::fprintf(f, "%02X", g.cells[r][c].attribute);
    std::fputc('\n', f);
  }
  std::fclose(f);
}

}  // namespace

void text_console_start() {
  const char* file = std::getenv("DIC_TEST_LAUNCHER_SCREEN");
  g.snapshot_file = file != nullptr ? file : "";
  if (!headless() && !g.started) plain_terminal_start();
  g.started = true;
  g.left = 1, g.top = 1, g.right = kColumns, g.bottom = kRows;
  g.attribute = kNormal;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) set_cell(r, c, ' ');
  // plain_terminal_start cleared the terminal itself.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      g.sent[r][c] = g.cells[r][c];
      g.dirty[r][c] = false;
      g.known[r][c] = true;
    }
  g.column = 1, g.row = 1;
}

void text_console_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) return;
  g.left = left, g.top = top, g.right = right, g.bottom = bottom;
  g.column = 1, g.row = 1;
}

void text_console_cursor(int column, int row) {
  if (column < 1 || row < 1 || column > width() || row > height()) return;
  g.column = column;
  g.row = row;
}

void text_console_attribute(std::uint8_t attribute) { g.attribute = attribute; }

void text_console_write(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) put_character(static_cast<std::uint8_t>(*p));
}

void text_console_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  text_console_write(text.c_str());
}

int text_console_read_key() {
  snapshot("key");
  for (;;) {
    show();
    int key = headless() ? plain_terminal_read_key(0, 0) : plain_terminal_read_key(kRows, kColumns);
    if (key != kPlainTerminalTooSmall) return key;
    send_all_again();
  }
}

int text_console_key_within(int milliseconds) {
  show();
  return key_poll_within(milliseconds);
}

void text_console_stdout(const char* text) {
  show();
  plain_terminal_write(text);
  forget_terminal();
}

void text_console_before_outside() {
  show();
  snapshot("run");
  if (!headless()) plain_terminal_suspend();
}

void text_console_after_outside() {
  if (headless()) return;
  plain_terminal_resume();
  forget_terminal();
}

void console_exit(int code) {
  show(false);
  snapshot("exit " + std::to_string(code));
  if (!headless()) plain_terminal_stop();
  std::exit(code);
}

std::uint8_t text_console_character_at(int row, int column) { return g.cells[row - 1][column - 1].character; }
std::uint8_t text_console_attribute_at(int row, int column) { return g.cells[row - 1][column - 1].attribute; }
