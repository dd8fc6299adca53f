// The launcher's window, cursor and scroll rules over the console's video
// memory; the console (plain terminal, or headless in tests) shows it.
#include "launcher/text_console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/key_poll.h"

namespace {

constexpr std::uint8_t kNormal = 0x07;

struct Window {
  int left = 1, top = 1, right = kConsoleCols, bottom = kConsoleRows;
  // Starts at 1 and stays within the window's height, because next_row scrolls instead of passing
  // the last row.
  int column = 1, row = 1;  // window coordinates; column may be width + 1
  std::uint8_t attribute = kNormal;
};

Window g;

int width() { return g.right - g.left + 1; }
int height() { return g.bottom - g.top + 1; }

// Turns 1-based screen coordinates into a 0-based cell index, row by row: row 2, column 3 gives 1
// * 80 + 2 = 82.
int index_of(int screen_row, int screen_column) { return (screen_row - 1) * kConsoleCols + (screen_column - 1); }

void set_cell(int screen_row, int screen_column, std::uint8_t character) {
  const int i = index_of(screen_row, screen_column);
  // The attribute goes in the high byte and the character in the low one: 'A' in attribute 07h is
  // stored as 0741h.
  console_video()[i] = static_cast<std::uint16_t>(g.attribute << 8 | character);
  console_mark_written(i, 1);
}

void scroll_window() {
  std::uint16_t* video = console_video();
  // Runs from the top down, so that each row is copied before the next step overwrites it. In a
  // window one row high nothing is copied and the row is only blanked.
  for (int r = g.top; r < g.bottom; ++r) {
    for (int c = g.left; c <= g.right; ++c) video[index_of(r, c)] = video[index_of(r + 1, c)];
    console_mark_written(index_of(r, g.left), width());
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
      console_beep();
      return;
    default:
      break;
  }
  // The wrap waits for the next printable character, so filling the last cell of the bottom row
  // does not scroll by itself, and a line feed after a full row advances one row, not two.
  if (g.column > width()) next_row();
  set_cell(g.top + g.row - 1, g.left + g.column - 1, b);
  ++g.column;
}

// The console's cursor follows the window's: just past the last column it
// stays on that column.
void place_cursor() {
  // One is taken off because window and screen both count from 1, another because the console
  // counts from 0. In window (10, 10, 73, 20), 64 wide, column 65 is held at 64 and gives 72.
  console_set_cursor(g.top + g.row - 2, g.left + (g.column > width() ? width() : g.column) - 2);
}

}  // namespace

void text_console_start() {
  console_use_plain_terminal();
  console_start();
  g = Window{};
  std::uint16_t* video = console_video();
  for (int i = 0; i < kConsoleCells; ++i) video[i] = static_cast<std::uint16_t>(kNormal << 8 | ' ');
  place_cursor();
}

void text_console_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kConsoleCols || bottom > kConsoleRows || left > right || top > bottom) return;
  g.left = left, g.top = top, g.right = right, g.bottom = bottom;
  g.column = 1, g.row = 1;
  place_cursor();
}

void text_console_cursor(int column, int row) {
  if (column < 1 || row < 1 || column > width() || row > height()) return;
  g.column = column;
  g.row = row;
  place_cursor();
}

void text_console_attribute(std::uint8_t attribute) { g.attribute = attribute; }

void text_console_write(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) put_character(static_cast<std::uint8_t>(*p));
  place_cursor();
}

void text_console_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The measuring call uses up args, so the formatting call needs its own copy.
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // The size passed includes the terminator, which lands on the string's own final null. A failed
  // or empty measurement leaves the text empty.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  text_console_write(text.c_str());
}

int text_console_read_key() {
  const int key = console_key_within(-1);
  if (key == 0) console_key_within(0);  // the scan code of an extended key
  if (key == kConsoleUnknownKey) return 0;
  return key == kConsoleInputEnd ? -1 : key;
}

int text_console_key_within(int milliseconds) {
  const int key = console_key_within(milliseconds);
  if (key == kConsoleNoKey) return kKeyPollNone;
  if (key == kConsoleInputEnd) return kKeyPollEnd;
  if (key == kConsoleUnknownKey) return kKeyPollOther;
  // An extended key arrives as 0 and then a scan code; the second byte is taken here, or the next
  // call would report it as a key of its own.
  if (key == 0) {
    console_key_within(0);
    return kKeyPollOther;
  }
  return key >= 0x80 ? kKeyPollOther : key;
}

void text_console_stdout(const char* text) { console_write_through(text); }

void text_console_before_outside() { console_suspend(); }

void text_console_after_outside() { console_resume(); }

void console_exit(int code) { console_exit_program(code); }

// The position is not checked: row must be 1 to 25 and column 1 to 80.
std::uint8_t text_console_character_at(int row, int column) {
  return static_cast<std::uint8_t>(console_video()[index_of(row, column)] & 0xFF);
}
std::uint8_t text_console_attribute_at(int row, int column) {
  return static_cast<std::uint8_t>(console_video()[index_of(row, column)] >> 8);
}
