// The terminal console in tmux: what real key presses give in the DOS
// stream, the too-small window, Ctrl-C with and without the user break, and
// zelbra refusing a terminal type it cannot draw on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

class TerminalConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TerminalConsole, KeysPressedInTmuxGiveTheDosStream) {
  TmuxSession tmux(CONSOLE_PROBE);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("READY")) << tmux.capture();
  struct Case {
    std::vector<std::string> keys;  // tmux key names
    const char* text;               // or literal text
    const char* dos;                // stream bytes in hex
  };
  const Case cases[] = {
      {{"Up"}, nullptr, "00 48"},     {{"Down"}, nullptr, "00 50"},    {{"Left"}, nullptr, "00 4B"},
      {{"Right"}, nullptr, "00 4D"},  {{"Home"}, nullptr, "00 47"},    {{"End"}, nullptr, "00 4F"},
      {{"PPage"}, nullptr, "00 49"},  {{"NPage"}, nullptr, "00 51"},   {{"IC"}, nullptr, "00 52"},
      {{"DC"}, nullptr, "00 53"},     {{"F1"}, nullptr, "00 3B"},      {{"F5"}, nullptr, "00 3F"},
      {{"F10"}, nullptr, "00 44"},    {{"S-F1"}, nullptr, "00 54"},    {{"S-F4"}, nullptr, "00 57"},
      {{"S-F5"}, nullptr, "00 58"},   {{"S-F8"}, nullptr, "00 5B"},    {{"S-F9"}, nullptr, "00 5C"},
      {{"S-F10"}, nullptr, "00 5D"},  {{"Enter"}, nullptr, "0D"},      {{"Tab"}, nullptr, "09"},
      {{"BSpace"}, nullptr, "08"},    {{"C-e"}, nullptr, "05"},        {{"Escape"}, nullptr, "1B"},
      {{}, "\xc3\xb1", "A4"},         {{}, "\xe1\xb8\xb7", "6C"},      {{}, "\xc3\x9a", "E9"},
  };
  int number = 0;
  for (const Case& c : cases) {
    if (c.text) {
      tmux.send_text(c.text);
    } else {
      tmux.send_keys(c.keys);
    }
    // One key at a time: each must have arrived (Esc after its delay) before
    // the next is sent, or Esc and the next key would read as Alt-key.
    std::string want = std::to_string(++number) + ": " + c.dos;
    ASSERT_TRUE(tmux.wait_for(want + " ")) << (c.text ? c.text : c.keys[0]) << "\n" << tmux.capture();
    EXPECT_EQ(tmux.row(3).substr(0, want.size() + 1), want + " ");
  }
  tmux.send_text("q");
  EXPECT_EQ(tmux.wait_exit(), 0);
}

TEST_F(TerminalConsole, TooSmallWindowSaysSoUntilItIsLargeEnough) {
  TmuxSession tmux(CONSOLE_PROBE, {}, 60, 20);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("demasiado peque")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("Ahora: 60 x 20."));
  tmux.resize(100, 30);
  ASSERT_TRUE(tmux.wait_for("READY")) << tmux.capture();
  EXPECT_EQ(tmux.row(1).substr(0, 5), "READY");  // the screen sits at the top left
  EXPECT_EQ(tmux.row(25).substr(79, 1), "#");
  EXPECT_EQ(tmux.capture().find("demasiado"), std::string::npos);
  tmux.send_text("q");
  EXPECT_EQ(tmux.wait_exit(), 0);
}

TEST_F(TerminalConsole, CtrlCEndsTheProgramUnlessTheBreakIsConnected) {
  {
    TmuxSession tmux(std::string(CONSOLE_PROBE) + " break");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("READY"));
    tmux.send_keys({"C-c"});
    ASSERT_TRUE(tmux.wait_for("BREAK")) << tmux.capture();
    tmux.send_text("q");
    EXPECT_EQ(tmux.wait_exit(), 0);
  }
  {
    TmuxSession tmux(CONSOLE_PROBE);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("READY"));
    tmux.send_keys({"C-c"});
    EXPECT_EQ(tmux.wait_exit(), 128 + 2) << tmux.capture();  // as the shell reports SIGINT
  }
}

TEST_F(TerminalConsole, SigtermHandsTheTerminalBackBeforeTheProgramEnds) {
  TmuxSession tmux(std::string(CONSOLE_PROBE) +
                   "; echo \"exit=$?\"; stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)' | tr '\\n' ' '; "
                   "echo; sleep 30");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("READY"));
  tmux.send_text("T");
  ASSERT_TRUE(tmux.wait_for("exit=143")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.capture();
  EXPECT_EQ(tmux.capture().find("READY"), std::string::npos) << "the program's screen is gone";
}

// zelbra refuses a terminal type that cannot place the cursor as it refuses
// an unknown one: one line on stderr and exit code 1, before it draws or
// reads anything.
TEST_F(TerminalConsole, ATerminalThatCannotPlaceTheCursorIsRefused) {
  const struct {
    const char* term;
    const char* message;
  } cases[] = {
      {"dumb", "No se puede usar el terminal: no puede situar el cursor (TERM=dumb).\n"},
      {"no-such-terminal", "No se puede usar el terminal: tipo de terminal desconocido (TERM).\n"},
  };
  for (const auto& c : cases) {
    char dir[] = "/tmp/dic_e2e_term_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string stderr_file = std::string(dir) + "/stderr";
    TmuxSession tmux(std::string("cd '") + dir + "' && TERM=" + c.term + " exec '" + DIC_BIN_DIR + "/zelbra' 2>'" +
                     stderr_file + "'");
    ASSERT_TRUE(tmux.started());
    EXPECT_EQ(tmux.wait_exit(), 1) << c.term << "\n" << tmux.capture();
    std::ifstream in(stderr_file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.message);
    (void)!std::system((std::string("rm -rf '") + dir + "'").c_str());
  }
}

}  // namespace
