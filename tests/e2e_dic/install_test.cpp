// The installed dictionary: cmake --install into a prefix of the test's
// own, then PREFIX/bin/dic started far from the source and build trees,
// with only the system's directories on PATH: the first start installs the
// word list into $DIC_HOME and starts zelbra, and the commands answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = DIC_BIN_DIR;
constexpr int kWaitMs = 120000;

// A command line's standard output and error, and its exit status.
std::string run(const std::string& command, int* status) {
  std::string out;
  if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int s = ::pclose(p);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  return out;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"zelbra", "crovin", "descom", "dicmd", "DIC.PAN", "dic.cmp"})
      if (!fs::exists(kBin / p)) GTEST_SKIP() << (kBin / p).string() << " is not built yet";
    std::string pattern = (fs::temp_directory_path() / "dic-install-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    prefix_ = base_ / "prefix";
    home_ = base_ / "words";
    int status = -1;
    const std::string out =
        run("cmake --install '" + kBin.parent_path().string() + "' --prefix '" + prefix_.string() + "'", &status);
    ASSERT_EQ(status, 0) << out;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!base_.empty()) fs::remove_all(base_, ignored);
  }
  // The installed start command, from /, with the system's PATH only.
  std::string dic(const std::string& args) const {
    return "cd / && env -i TERM=\"$TERM\" HOME='" + base_.string() + "' PATH=/usr/bin:/bin DIC_HOME='" +
           home_.string() + "' '" + (prefix_ / "bin/dic").string() + "' " + args;
  }
  fs::path base_, prefix_, home_;
};

TEST_F(Installed, StartsAndAnswersFromItsPrefix) {
  for (const char* f : {"bin/dic", "bin/dicmd", "bin/zelbra", "bin/crovin", "bin/descom", "share/dic/DIC.PAN",
                        "share/dic/dic.cmp", "share/man/man1/dic.1"})
    EXPECT_TRUE(fs::exists(prefix_ / f)) << f;
  // The dicod module of dic serve, where it is built.
  if (fs::exists(kBin.parent_path() / "lib/dico/dic.so")) {
    for (const char* f : {"lib/dic/dic.so", "lib/dic/dic_forms.so"}) EXPECT_TRUE(fs::exists(prefix_ / f)) << f;
  }

  if (TmuxSession::available()) {
    // The first start: crovin offers to install the word list.
    TmuxSession pane(dic(""));
    ASSERT_TRUE(pane.wait_for("sin instalar", kWaitMs)) << pane.capture();
    pane.send_keys({"x"});
    ASSERT_TRUE(pane.wait_for("Castell\u00E1n-Astur", kWaitMs)) << pane.capture();
    pane.send_keys({"Escape"});
    EXPECT_EQ(pane.wait_exit(kWaitMs), 0) << pane.capture();
    EXPECT_TRUE(fs::exists(home_ / "DICCIO.dtc"));
  } else {
    GTEST_SKIP() << "tmux is not installed";
  }

  int status = -1;
  const std::string look = run(dic("look casa"), &status);
  EXPECT_EQ(status, 0) << look;
  EXPECT_EQ(look.rfind("CASA\t", 0), 0u) << look;  // nothing on stderr before it either
  const std::string help = run(dic("--help"), &status);
  EXPECT_EQ(status, 0);
  for (const char* command : {"look", "export", "import", "check", "repair"})
    EXPECT_NE(help.find("  " + std::string(command) + " "), std::string::npos) << command << "\n" << help;
  const std::string check = run(dic("check"), &status);
  EXPECT_EQ(status, 0) << check;
  const std::string busy = run(dic("repair --wait=x"), &status);
  EXPECT_EQ(status, 2) << busy;
}

}  // namespace
