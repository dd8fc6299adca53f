// ./dic from an empty dictionary directory: crovin asks to install, descom
// unpacks dic.cmp there, zelbra starts in that directory and ends on Esc; a
// second start goes straight to zelbra.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = DIC_BIN_DIR;
const fs::path kSource = DIC_SOURCE_DIR;

class DicStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* p : {"zelbra", "crovin", "descom", "DIC.PAN", "dic.cmp"})
      if (!fs::exists(kBin / p)) GTEST_SKIP() << (kBin / p).string() << " is not built yet";
    std::string pattern = (fs::temp_directory_path() / "dic-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = fs::path(pattern) / "words";  // ./dic creates it
  }
  void TearDown() override {
    std::error_code ignored;
    if (!home_.empty()) fs::remove_all(home_.parent_path(), ignored);
  }

  // ./dic with the programs of this build, building nothing.
  std::string dic_command() const {
    return "env DIC_HOME='" + home_.string() + "' DIC_BUILD_DIR='" + kBin.parent_path().string() +
           "' DIC_NO_BUILD=1 '" + (kSource / "dic").string() + "'";
  }

  fs::path home_;
};

// Whether a zelbra process runs with the dictionary directory as its
// working directory.
bool zelbra_runs_in(const fs::path& directory) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    std::string comm;
    std::ifstream(e.path() / "comm") >> comm;
    if (comm != "zelbra") continue;
    fs::path cwd = fs::read_symlink(e.path() / "cwd", ec);
    if (!ec && fs::equivalent(cwd, directory, ec)) return true;
  }
  return false;
}

// Polls for zelbra in the directory, at most about seconds.
bool wait_for_zelbra(const fs::path& directory, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (zelbra_runs_in(directory)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(DicStart, InstallsOnTheFirstRunThenStartsTheDictionary) {
  {
    TmuxSession pane(dic_command());
    ASSERT_TRUE(pane.wait_for("sin instalar", 60000)) << pane.capture();
    EXPECT_TRUE(fs::is_directory(home_));
    EXPECT_TRUE(fs::is_symlink(home_ / "dic.cmp"));  // reachable for descom while crovin runs
    pane.send_keys({"x"});
    ASSERT_TRUE(wait_for_zelbra(home_, 300)) << pane.capture();
    EXPECT_TRUE(fs::exists(home_ / "DICCIO.dtc"));
    EXPECT_TRUE(fs::exists(home_ / "DICCIO.idx"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / "dic.cmp")));
    EXPECT_FALSE(fs::exists(home_ / "$comp"));
    EXPECT_FALSE(fs::exists(home_ / "dic.bat"));
    pane.send_keys({"Escape"});
    EXPECT_EQ(pane.wait_exit(60000), 0) << pane.capture();
  }
  // Installed now: no question, zelbra at once.
  auto size = fs::file_size(home_ / "DICCIO.dtc");
  TmuxSession pane(dic_command());
  ASSERT_TRUE(wait_for_zelbra(home_, 60)) << pane.capture();
  EXPECT_EQ(pane.capture().find("AVISO"), std::string::npos);
  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_exit(60000), 0) << pane.capture();
  EXPECT_EQ(fs::file_size(home_ / "DICCIO.dtc"), size);
}

TEST(DicHelp, SaysWhereTheWordsLive) {
  std::string command = "env DIC_HOME=/some/where/words '" + (kSource / "dic").string() + "' --help";
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(p), 0);
  }
  EXPECT_NE(out.find("/some/where/words"), std::string::npos) << out;
  EXPECT_NE(out.find("crovin"), std::string::npos);
  EXPECT_NE(out.find("zelbra"), std::string::npos);
}

}  // namespace
