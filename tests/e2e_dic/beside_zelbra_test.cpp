// dicmd beside a running zelbra on the same dictionary directory, in tmux:
// the reading commands answer (or say at once that the dictionary is busy),
// never hang and never change its files; a word zelbra adds is found by
// look once written; the writing commands leave the dictionary alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = DIC_BIN_DIR;
const fs::path kSource = DIC_SOURCE_DIR;
constexpr int kWaitMs = 120000;
const std::string kCastilianScreen = "Castell\u00E1n-Astur";

struct Result {
  int status = -1;
  std::string out;
};

// dicmd on the directory; a run that does not end within a minute is
// stopped (status 124): a hang, which the reading commands must never do
// (the bound is only a guard: a loaded machine or the sanitizer build never
// comes near it).
Result dicmd(const fs::path& home, const std::string& args) {
  Result r;
  const std::string command = "cd / && DIC_HOME='" + home.string() + "' timeout 60 '" + (kBin / "dicmd").string() +
                              "' " + args + " 2>&1";
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int s = ::pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  return r;
}

class BesideZelbra : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* p : {"zelbra", "crovin", "dicmd", "DIC.PAN"})
      if (!fs::exists(kBin / p)) GTEST_SKIP() << (kBin / p).string() << " is not built yet";
    std::string pattern = (fs::temp_directory_path() / "dic-beside-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    std::ofstream(home_ / "pairs.tsv") << "casa\thogar\ncasa\tcasa\nabrir\tabrir\n";
    const Result imported = dicmd(home_, "import --empty '" + (home_ / "pairs.tsv").string() + "'");
    ASSERT_EQ(imported.status, 0) << imported.out;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_, ignored);
  }
  std::string dic_command() const {
    return "env DIC_HOME='" + home_.string() + "' DIC_BUILD_DIR='" + kBin.parent_path().string() +
           "' DIC_NO_BUILD=1 '" + (kSource / "dic").string() + "'";
  }
  fs::path home_;
};

TEST_F(BesideZelbra, ReadingCommandsAnswerAndWritingOnesLeaveItAlone) {
  TmuxSession pane(dic_command());
  ASSERT_TRUE(pane.wait_for(kCastilianScreen, kWaitMs)) << pane.capture();

  // zelbra holds the dictionary and waits for a key: look answers.
  const Result look = dicmd(home_, "look casa");
  EXPECT_EQ(look.status, 0) << look.out;
  EXPECT_EQ(look.out, "CASA\tCASA\nCASA\tHOGAR\n");
  const Result check = dicmd(home_, "check");
  EXPECT_EQ(check.status, 0) << check.out;
  const Result exported = dicmd(home_, "export");
  EXPECT_EQ(exported.status, 0) << exported.out;

  // The writing commands do not wait unless told, and change nothing.
  const Result import = dicmd(home_, "import '" + (home_ / "pairs.tsv").string() + "'");
  EXPECT_EQ(import.status, 3) << import.out;
  const Result repair = dicmd(home_, "repair");
  EXPECT_EQ(repair.status, 3) << repair.out;
  EXPECT_EQ(dicmd(home_, "export").out, exported.out);

  // A word added in zelbra: while it is being written, look answers or
  // says the dictionary is busy, and finds the word once it is there.
  pane.send_text("perro");
  pane.send_keys({"Enter"});
  pane.send_text("can");
  pane.send_keys({"Enter"});
  bool found = false;
  for (int i = 0; i < 400 && !found; ++i) {
    const Result r = dicmd(home_, "look perro");
    ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 3) << r.status << " " << r.out;
    if (r.status == 0) {
      EXPECT_EQ(r.out, "PERRO\tCAN\n");
      found = true;
    }
  }
  EXPECT_TRUE(found) << pane.capture();
  const Result reverse = dicmd(home_, "look -a can");
  EXPECT_EQ(reverse.out, "CAN\tPERRO\n");

  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_exit(kWaitMs), 0) << pane.capture();
  EXPECT_EQ(dicmd(home_, "check").status, 0);
}

}  // namespace
