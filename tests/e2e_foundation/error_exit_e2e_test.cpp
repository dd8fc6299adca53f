// The real zelbra with a resume file that does not exist: error 39 on line
// 25, exit code 39 after a key, and the terminal back in its normal mode.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/tmux_session.h"

namespace {

std::string zelbra() { return std::string(DIC_BIN_DIR) + "/zelbra"; }

std::string error_39_line() {
  std::string line = "  Error 39. Pulse una tecla para volver al sistema.";
  line.resize(80, ' ');
  return line;
}

class ErrorExitEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(zelbra().c_str(), X_OK) != 0) GTEST_SKIP() << "zelbra is not built";
    char dir[] = "/tmp/dic_e2e_foundation_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (!dir_.empty()) (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string in_dir(const std::string& command) const { return "cd '" + dir_ + "' && " + command; }
  std::string dir_;
};

TEST_F(ErrorExitEndToEnd, InTmuxLine25ShowsError39AndAKeyEndsWithCode39) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux(in_dir("exec '" + zelbra() + "' -p nosuchfile"));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("Error 39.")) << tmux.capture();
  EXPECT_EQ(tmux.row(25), error_39_line());
  tmux.send_keys({"x"});
  EXPECT_EQ(tmux.wait_exit(), 39) << tmux.capture();
}

TEST_F(ErrorExitEndToEnd, TheTerminalIsUsableAfterwards) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  // After zelbra the shell shows its exit code and the line modes, then
  // reads a line typed with echo, as a shell prompt would.
  std::string script = in_dir(
      "'" + zelbra() + "' -p nosuchfile; echo \"exit=$?\"; "
      "stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|icrnl|isig)' | tr '\\n' ' '; echo; "
      "read line; echo \"got=$line\"; sleep 30");
  TmuxSession tmux(script);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("Error 39.")) << tmux.capture();
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for("exit=39")) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for("icanon")) << tmux.capture();
  std::string screen = tmux.capture();
  EXPECT_NE(screen.find("icrnl isig icanon echo"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Error 39"), std::string::npos) << "the program's screen is gone";
  tmux.send_text("hola");
  ASSERT_TRUE(tmux.wait_for("hola")) << "typed text is echoed\n" << tmux.capture();
  tmux.send_keys({"Enter"});
  EXPECT_TRUE(tmux.wait_for("got=hola")) << tmux.capture();
}

// The same run on the headless console, as a plain subprocess: the key is
// typed when the program waits, the last screen is dumped at the end.
TEST_F(ErrorExitEndToEnd, HeadlessSubprocessExitsWith39) {
  std::string dump = dir_ + "/screen.txt";
  std::string cmd = in_dir("DIC_CONSOLE=headless DIC_HEADLESS_KEYS='\\r' DIC_HEADLESS_DUMP='" + dump +
                           "' '" + zelbra() + "' -p nosuchfile </dev/null >/dev/null 2>&1");
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 39);
  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("Error"), std::string::npos) << "error_exit clears the screen last";
  EXPECT_NE(text.str().size(), 0u);
}

TEST_F(ErrorExitEndToEnd, HeadlessWithoutAnyKeyEndsInsteadOfHanging) {
  std::string cmd = in_dir("DIC_CONSOLE=headless '" + zelbra() + "' -p nosuchfile </dev/null >/dev/null 2>&1");
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 124);
}

}  // namespace
