// The launcher's window rules: line ends, the last column, scrolling.
#include "launcher/text_console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace {

std::string row_text(int row, int column, int count) {
  std::string s;
  for (int c = column; c < column + count; ++c) s += static_cast<char>(text_console_character_at(row, c));
  return s;
}

class TextConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless console: nothing goes to the terminal.
    console_use_headless();
    text_console_start();
    text_console_window(11, 6, 15, 8);  // 5 columns, 3 rows
  }
};

TEST_F(TextConsole, LineFeedGoesToColumnOneOfTheNextRow) {
  text_console_cursor(3, 1);
  text_console_write("ab\ncd\rX");
  EXPECT_EQ(row_text(6, 11, 5), "  ab ");
  EXPECT_EQ(row_text(7, 11, 5), "Xd   ");
}

TEST_F(TextConsole, FullRowThenLineFeedDoesNotSkipARow) {
  text_console_write("12345\n67890\nabcde");
  EXPECT_EQ(row_text(6, 11, 5), "12345");
  EXPECT_EQ(row_text(7, 11, 5), "67890");
  EXPECT_EQ(row_text(8, 11, 5), "abcde");
  EXPECT_EQ(row_text(9, 11, 5), "     ");  // nothing below the window
  text_console_write("f");                       // the next character scrolls
  EXPECT_EQ(row_text(6, 11, 5), "67890");
  EXPECT_EQ(row_text(8, 11, 5), "f    ");
}

TEST_F(TextConsole, ScrollingKeepsOutsideCellsAndBlanksInTheCurrentAttribute) {
  text_console_window(1, 1, 80, 25);
  text_console_cursor(10, 7);
  text_console_write("Q");
  text_console_window(11, 6, 15, 8);
  text_console_attribute(0x02);
  text_console_write("aaaa\nbbbb\ncccc\ndddd");
  EXPECT_EQ(row_text(6, 11, 5), "bbbb ");
  EXPECT_EQ(row_text(8, 11, 5), "dddd ");
  EXPECT_EQ(text_console_attribute_at(8, 15), 0x02);
  EXPECT_EQ(text_console_character_at(7, 10), 'Q');
}

TEST_F(TextConsole, PositionsOutsideAreIgnored) {
  text_console_cursor(2, 2);
  text_console_cursor(6, 1);  // past the window's last column
  text_console_cursor(1, 4);
  text_console_write("x");
  EXPECT_EQ(text_console_character_at(7, 12), 'x');
  text_console_window(70, 1, 81, 25);  // past the screen: the window stays
  text_console_write("y");
  EXPECT_EQ(text_console_character_at(7, 13), 'y');
}

}  // namespace
