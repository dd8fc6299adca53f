// The headless console's scripts: type-ahead, keys typed when the program
// waits, the idle hook and the idle limit.
#include "platform/headless.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { headless_reset(); }
  // The next byte the program would get, waiting as a key loop does.
  static int next_byte() {
    while (!console_key_waiting()) {
    }
    return console_key_read();
  }
};

TEST_F(Headless, KeysTypedWhenWaitingComeOnlyWhileTheProgramWaits) {
  headless_type_ahead("a");
  headless_type_when_waiting(std::string("b\0\x48", 3));
  EXPECT_TRUE(console_key_waiting());
  EXPECT_EQ(console_key_read(), 'a');
  EXPECT_FALSE(console_key_waiting());  // a first check finds nothing: type-ahead is over
  EXPECT_TRUE(console_key_waiting());   // the program waits: the user types
  EXPECT_EQ(console_key_read(), 'b');
  EXPECT_FALSE(console_key_waiting());
  EXPECT_EQ(next_byte(), 0);            // an extended key comes whole
  EXPECT_TRUE(console_key_waiting());
  EXPECT_EQ(console_key_read(), 0x48);
}

TEST_F(Headless, TerminalBytesGoThroughTheKeyTable) {
  headless_type_terminal("\x1b[A\xc3\xb1\x1b");
  std::string got;
  while (console_key_waiting()) got += static_cast<char>(console_key_read());
  EXPECT_EQ(got, std::string("\0\x48\xa4\x1b", 4));
}

TEST_F(Headless, IdleHookRunsWhenTheProgramWaits) {
  int calls = 0;
  headless_on_idle([&] {
    if (++calls == 3) headless_type_ahead("z");
  });
  EXPECT_EQ(next_byte(), 'z');
  EXPECT_EQ(calls, 3);
}

TEST_F(Headless, WaitingForAKeyThatNeverComesEndsTheProcess) {
  EXPECT_EXIT(
      {
        headless_set_idle_limit(50);
        next_byte();
      },
      ::testing::ExitedWithCode(124), "no key|none left");
}

TEST_F(Headless, CellsCursorBeepsAndHandOvers) {
  uint16_t* video = console_video();
  video[0] = 0x1FC9;  // box corner, bright white on blue
  video[kConsoleCells - 1] = 0x0741;
  console_set_cursor(24, 78);
  console_beep();
  console_suspend();
  EXPECT_TRUE(headless_suspended());
  console_suspend();
  console_resume();
  EXPECT_EQ(headless_cell(1, 1), 0x1FC9);
  EXPECT_EQ(headless_row_text(1).substr(0, 3), "\u2554");
  EXPECT_EQ(headless_row_text(25).substr(79), "A");
  EXPECT_EQ(headless_cursor_row(), 25);
  EXPECT_EQ(headless_cursor_col(), 79);
  EXPECT_EQ(headless_beeps(), 1);
  EXPECT_EQ(headless_suspends(), 1);
  EXPECT_FALSE(headless_suspended());
}

}  // namespace
