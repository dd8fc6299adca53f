// The Ctrl-E prompt and the user break through the headless console.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/headless.h"
#include "platform/shell_command.h"
#include "screen/command_prompt.h"
#include "screen/keyboard.h"
#include "screen/screen_output.h"
#include "screen/user_break.h"
#include "tests/screen/forms_fixture.h"
#include "tests/support/counted_text.h"

namespace {

// The explicit length 2 is needed because these keys begin with a zero byte; a plain literal would
// stop there and give an empty string.
const std::string kUp("\x00\x48", 2), kEnd("\x00\x4F", 2);

// Pads to the 80 columns of a row. The text must not exceed 80 characters, or the unsigned
// subtraction wraps to a huge count.
std::string line25(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

const std::string kFrameTop = "\xC9" + std::string(78, '\xCD') + "\xBB";
// The literal is split after \xB3 because the E of "Ejecutar:" is a hex digit and would be read as
// part of the escape. The widths add up to a full row: 1 + 9 + 69 + 1 = 80.
const std::string kFrameMiddle = "\xB3" "Ejecutar:" + std::string(69, ' ') + "\xB3";
const std::string kFrameBottom = "\xC8" + std::string(78, '\xCD') + "\xBC";

class PromptTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    draw_pattern();
    cursor_set(8, 20);
    // Taken after the pattern and the cursor are in place, since every test compares the final
    // screen with this copy.
    before_ = copy_cells();
    // mkdtemp writes the generated name into its argument, so this has to be a writable array.
    char pattern[] = "/tmp/forms_prompt_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    FormsTest::TearDown();
  }
  // Ctrl-E as the user presses it: key_read reports no key.
  void press_ctrl_e() {
    // The whole prompt runs inside this one key_read, so a test must install its script before
    // calling press_ctrl_e.
    headless_type_ahead("\x05");
    KeyEvent key = key_read();
    EXPECT_EQ(key[0], kKeyNone);
    temp_release();
  }
  void expect_screen_as_before() {
    // A step left over means the prompt closed earlier than the script expected, so its checks
    // never ran.
    EXPECT_EQ(script_left(), 0u);
    EXPECT_EQ(copy_cells(), before_);
    // The program's copy and the video memory are separate buffers; restoring only one of them
    // would pass one comparison and fail the other.
    EXPECT_EQ(video_cells(), before_);
    EXPECT_EQ(headless_cursor_row(), 8);
    EXPECT_EQ(headless_cursor_col(), 20);
    EXPECT_EQ(popup_busy, 0);
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<uint16_t> before_;
  std::string dir_;
};

TEST_F(PromptTest, FramedPromptRunsTheCommandAndPutsTheScreenBack) {
  // The output goes to a file so that the test can prove the command really ran. With its 40
  // characters the command fits the 67-column window without scrolling.
  std::string command = "echo hola > " + dir_ + "/out";
  std::vector<uint16_t> with_frame;
  script_user({
      {[&] {
         EXPECT_EQ(copy_row(21), kFrameTop);
         EXPECT_EQ(copy_row(22), kFrameMiddle);
         EXPECT_EQ(copy_row(23), kFrameBottom);
         EXPECT_EQ(copy_attr(21, 1), 0x0B);
         EXPECT_EQ(headless_cursor_row(), 22);
         // The border, the nine characters of the label and one blank take columns 1 to 11, so
         // typing starts in column 12.
         EXPECT_EQ(headless_cursor_col(), 12);
       },
       command + "\r"},
      {[&] {
         // The console was given up once for the command and has already been taken back when the
         // message appears.
         EXPECT_EQ(headless_suspends(), 1);
         EXPECT_FALSE(headless_suspended());
         EXPECT_EQ(copy_row(25), line25(" Pulse una tecla para continuar."));
         EXPECT_EQ(copy_attr(25, 1), 0xB5);
         EXPECT_EQ(headless_cursor_col(), 79);
         EXPECT_EQ(headless_beeps(), 0);
       },
       "x"},
      {[&] {
         // The program's screen with the frame, and the command text again.
         for (int i = 0; i < 20 * 80; ++i) ASSERT_EQ(screen_copy[i], before_[i]) << i;
         // Index 11 is column 12, and 67 characters reach column 78, the last one before the right
         // border.
         EXPECT_EQ(copy_row(22).substr(11, 67), (command + std::string(67, ' ')).substr(0, 67));
         EXPECT_EQ(copy_attr(22, 12), 0x1B);
       },
       "\x1b"},
  });
  press_ctrl_e();
  EXPECT_EQ(read("out"), "hola\n");
  expect_screen_as_before();
}

TEST_F(PromptTest, InterpreterThatCannotStartIsReported) {
  // An environment string longer than exec takes (128 KB): /bin/sh cannot
  // be started.
  setenv("FORMS_TOO_BIG", std::string(200 * 1024, 'x').c_str(), 1);
  script_user({
      {nullptr, "true\r"},
      {[&] {
         EXPECT_EQ(copy_row(25), line25(" Error al ejecutar comando externo. Pulse una tecla."));
         EXPECT_EQ(copy_attr(25, 1), 0xCF);
         EXPECT_EQ(headless_beeps(), 2);
       },
       "x"},
      {nullptr, kEnd},
  });
  press_ctrl_e();
  // The variable must go before later tests in this process, or their commands could not start
  // either.
  unsetenv("FORMS_TOO_BIG");
  expect_screen_as_before();
}

TEST_F(PromptTest, OtherKeysBeepAndLongCommandsScroll) {
  // 130 characters typed: the 129th and 130th beep; the window has scrolled
  // to show positions 62..128, the cursor just after them.
  std::string typed(130, 'a');
  // Varying letters make a window that is off by one column show different text.
  for (int i = 0; i < 130; ++i) typed[i] = static_cast<char>('a' + i % 26);
  script_user({
      {nullptr, kUp + typed},
      {[&] {
         // One beep is for the cursor-up key and two are for the characters beyond 128.
         EXPECT_EQ(headless_beeps(), 3);
         EXPECT_EQ(headless_cursor_col(), 79);
         EXPECT_EQ(copy_row(22).substr(11, 67), typed.substr(61, 67));
       },
       "\x1b"},
  });
  press_ctrl_e();
  expect_screen_as_before();
}

TEST_F(PromptTest, HotKeysAreOffWhileThePromptIsOpen) {
  // F1 reaches the editor as a key and is refused; Ctrl-E does nothing.
  script_user({
      {nullptr, std::string("\x00\x3B", 2) + "\x05"},
      {[&] {
         // The single beep belongs to F1, so Ctrl-E neither beeps nor opens a second prompt.
         EXPECT_EQ(headless_beeps(), 1);
         EXPECT_EQ(copy_row(21), kFrameTop);
       },
       "\x1b"},
  });
  press_ctrl_e();
  expect_screen_as_before();
}

TEST_F(PromptTest, ReturnOnAnEmptyLineRunsTheInterpreter) {
  script_user({
      {nullptr, "\r"},
      {[&] { EXPECT_EQ(copy_row(25), line25(" Pulse una tecla para continuar.")); }, " "},
      {nullptr, "\x1b"},
  });
  press_ctrl_e();
  EXPECT_EQ(headless_suspends(), 1);
  expect_screen_as_before();
}

// The visible text is 53 characters long; a change of wording must change that number too, to keep
// the row at 80.
const std::string kBreakLine =
    " Interrumpido por el usuario. C-Continuar  T-Terminar" + std::string(80 - 53, ' ');

TEST_F(PromptTest, UserBreakAsksAndGoesOn) {
  // Must come before the raise, because the default action of SIGINT would end the test process.
  user_break_connect();
  std::raise(SIGINT);
  // Installed after the signal, so the question has to wait for key_read. Return and cursor-up
  // must leave it open: if either answered it, the keys behind it would reach the caller and
  // key_read would report one.
  script_user({
      {[&] {
         EXPECT_EQ(copy_row(25).substr(1), kBreakLine.substr(1));
         EXPECT_EQ(copy_attr(25, 2), 0xCF);
         EXPECT_EQ(headless_cursor_row(), 25);
         EXPECT_EQ(headless_cursor_col(), 77);
       },
       "\r" + kUp + "c"},
  });
  KeyEvent key = key_read();
  EXPECT_EQ(key[0], kKeyNone);
  temp_release();
  expect_screen_as_before();
}

TEST_F(PromptTest, UserBreakEndsWithCode100OnT) {
  user_break_connect();
  // The statement runs in a child process, so the exit does not end the test run; the empty
  // pattern accepts any error output.
  EXPECT_EXIT(
      {
        headless_type_when_waiting("T");
        std::raise(SIGINT);
        key_read();
      },
      ::testing::ExitedWithCode(100), "");
}

}  // namespace
