// Attribute strings, say_at, the message and error lines.
#include "screen/screen_output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "runtime/program.h"
#include "tests/support/counted_text.h"

namespace {

// Checks the text-screen routines against the headless platform, where each cell is a 16-bit word
// with the attribute in the high byte and the character in the low byte. Most tests write through
// say_at or a line routine, then compare screen_copy, the program's own record, with what the
// headless screen holds. Both are shared globals, as is colour_mode, so the fixture resets them
// before each test.
class ScreenOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    colour_mode = 1;
    // Zero differs from a cleared cell (0x0720), so a cell that still reads 0 was not written.
    for (uint16_t& c : screen_copy) c = 0;
  }
  // Row and column count from 1: (2, 4) is index 83. Nothing checks the range.
  static uint16_t copy_at(int row, int col) { return screen_copy[(row - 1) * 80 + (col - 1)]; }
};

TEST_F(ScreenOutput, AttributeStrings) {
  struct Case {
    const char* letters;
    Byte colour;
    Byte mono;
  };
  // Letters combine: B gives 0x0E and P gives 0x82, so bp gives 0x8E.
  const Case cases[] = {
      {"Zli", 0x71, 0x70}, {"Lbci", 0x3F, 0x70}, {"", 0x02, 0x07},  {"I", 0x20, 0x70},
      {"B", 0x0E, 0x0F},   {"bI", 0x2E, 0x70},   {"D", 0x0E, 0x0F}, {"P", 0x82, 0x87},
      {"Ln", 0x07, 0x07},  {"RV", 0x06, 0x07},   {"Lr", 0x47, 0x07}, {"S", 0x02, 0x01},
      {"BS", 0x0E, 0x09},  {"IP", 0xA0, 0xF0},   {"BPSI", 0xAE, 0xF0}, {"xyq", 0x02, 0x07}, {"xyz", 0x10, 0x07},
      {"Nl", 0x70, 0x07},  {"bp", 0x8E, 0x8F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attribute_colour(Counted(c.letters)), c.colour) << c.letters;
    EXPECT_EQ(attribute_mono(Counted(c.letters)), c.mono) << c.letters;
  }
  EXPECT_EQ(char_upper('a'), 'A');
  EXPECT_EQ(char_upper(0xA4), 0xA4);
}

TEST_F(ScreenOutput, SayAtWritesVideoMemoryAndTheCopyAndWraps) {
  // Six characters fill columns 75 to 80; the other four wrap to row 2, columns 1 to 4.
  say_at(Counted("0123456789"), 1, 75, Counted("Zli"));
  EXPECT_EQ(copy_at(1, 75), 0x7100 | '0');
  EXPECT_EQ(copy_at(1, 80), 0x7100 | '5');
  EXPECT_EQ(copy_at(2, 1), 0x7100 | '6');
  EXPECT_EQ(copy_at(2, 4), 0x7100 | '9');
  EXPECT_EQ(copy_at(2, 5), 0);
  for (int col = 75; col <= 80; ++col) EXPECT_EQ(headless_cell(1, col), copy_at(1, col));
  EXPECT_EQ(headless_cell(2, 4), copy_at(2, 4));
}

TEST_F(ScreenOutput, EveryCellOfALongTextIsItsByteBesideTheAttribute) {
  // Bytes of every value from 01h to FFh, written over several rows, and a
  // text that begins before the first cell: only what falls on the screen is
  // written, each character with the attribute above it.
  std::string text;
  // 255 bytes is also the most that Counted holds, so nothing is cut.
  for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
  struct Case {
    int row, col;
    size_t first;  // the first byte of the text that reaches the screen
    int at;        // its cell, from 0
  };
  // Row 0, column 75 works out as cell -6, so six bytes are lost and byte 6 lands in cell 0.
  for (const Case c : {Case{3, 70, 0, 2 * 80 + 69}, Case{0, 75, 6, 0}}) {
    // The first case fills cells 229 to 483; left there, they would fail the second case's end
    // check at cell 249.
    for (uint16_t& cell : screen_copy) cell = 0;
    say_at(Counted(text), c.row, c.col, Counted("\x1b\xC4"));
    for (size_t k = c.first; k < text.size(); ++k) {
      const int i = c.at + static_cast<int>(k - c.first);
      // Without the Byte cast, a signed char from 80h up would sign-extend and overwrite the C4h
      // attribute.
      const uint16_t want = static_cast<uint16_t>(0xC400 | static_cast<Byte>(text[k]));
      ASSERT_EQ(screen_copy[i], want) << "byte " << k << " from row " << c.row;
      ASSERT_EQ(headless_cell(i / 80 + 1, i % 80 + 1), want) << "byte " << k << " from row " << c.row;
    }
    EXPECT_EQ(screen_copy[c.at + static_cast<int>(text.size() - c.first)], 0) << "from row " << c.row;
  }
}

TEST_F(ScreenOutput, EscapeFormIsTheSameInBothModes) {
  say_at(Counted("a"), 3, 3, Counted("\x1b\x4e"));
  colour_mode = 0;
  say_at(Counted("b"), 3, 4, Counted("\x1b\x4e"));
  // The control: letters do follow the mode, 0x70 here against 0x71 in colour.
  say_at(Counted("c"), 3, 5, Counted("Zli"));
  EXPECT_EQ(copy_at(3, 3), 0x4E00 | 'a');
  EXPECT_EQ(copy_at(3, 4), 0x4E00 | 'b');
  EXPECT_EQ(copy_at(3, 5), 0x7000 | 'c');
}

TEST_F(ScreenOutput, NothingIsWrittenPastTheLastCell) {
  say_at(Counted("ABCDEFGH"), 25, 78, Counted("\x1b\x07"));
  EXPECT_EQ(copy_at(25, 78), 0x0700 | 'A');
  EXPECT_EQ(copy_at(25, 80), 0x0700 | 'C');
  say_at(Counted(std::string(255, 'q')), 25, 1, Counted(""));  // under ASan: no overrun
  EXPECT_EQ(copy_at(25, 80), 0x0200 | 'q');
}

TEST_F(ScreenOutput, ClearLeavesTheCopyEqualToTheScreenAndTheCursorAlone) {
  say_at(Counted("xyz"), 10, 10, Counted(""));
  // A position away from the corner, so that a clear that homes the cursor would show.
  cursor_set(5, 6);
  screen_clear();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(copy_at(row, col), 0x0720);
      ASSERT_EQ(headless_cell(row, col), 0x0720);
    }
  }
  EXPECT_EQ(cursor_row, 5);
  EXPECT_EQ(cursor_col, 6);
  EXPECT_EQ(headless_cursor_row(), 5);
  EXPECT_EQ(headless_cursor_col(), 6);
}

TEST_F(ScreenOutput, MessageAndErrorLinesFillLine25) {
  message_line("Pulse F1", "Zli");
  std::string want = "Pulse F1";
  want.resize(80, ' ');
  EXPECT_EQ(headless_row_text(25), want);
  EXPECT_EQ(copy_at(25, 80), 0x7120);
  // Text past 80 characters is cut.
  message_line(std::string(100, 'm').c_str(), "");
  EXPECT_EQ(headless_row_text(25), std::string(80, 'm'));

  error_line(Counted("  Error 46. Pulse una tecla para volver al sistema.#"));
  want = "  Error 46. Pulse una tecla para volver al sistema.";
  want.resize(80, ' ');
  EXPECT_EQ(headless_row_text(25), want);
  EXPECT_EQ(copy_at(25, 1) >> 8, 0xCF);
  EXPECT_EQ(copy_at(25, 80), 0xCF20);
  colour_mode = 0;
  // The # ends the text: y is dropped and column 2 is a blank in the error attribute.
  error_line(Counted("x#y"));
  EXPECT_EQ(copy_at(25, 1), 0xF000 | 'x');
  EXPECT_EQ(copy_at(25, 2), 0xF020);
}

TEST_F(ScreenOutput, BeepRingsTheBell) {
  beep();
  EXPECT_EQ(headless_beeps(), 1);
}

}  // namespace
