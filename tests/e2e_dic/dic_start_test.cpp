// ./dic from an empty dictionary directory: crovin asks to install, descom
// unpacks dic.cmp there, zelbra starts in that directory, finds casa both
// ways and ends on Esc; a second start goes straight to zelbra.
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

// Polls the pane until it no longer holds text, at most timeout_ms.
bool wait_gone(const TmuxSession& pane, const std::string& text, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (pane.capture().find(text) == std::string::npos) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Every wait is bounded but generous: the tests run beside many others and
// under the sanitizers, and a slow machine must not fail them.
constexpr int kWaitMs = 120000;

// zelbra's direction screen is up and reading keys: keys sent before it
// took the terminal could be echoed or lost.
const std::string kCastilianScreen = "Castell\u00E1n-Astur";
const std::string kAsturianScreen = "Astur-Castell\u00E1n";

// A row of the list of matches: the entry in its 20-column cell.
std::string list_cell(const std::string& entry) {
  return "\u2502" + entry + std::string(20 - entry.size(), ' ') + "\u2502";
}

// Looks up word on the current direction screen, waits for the list to show
// cell, and leaves the list with Esc.
void look_up(const TmuxSession& pane, const std::string& word, const std::string& cell) {
  pane.send_text(word);
  pane.send_keys({"Enter"});
  ASSERT_TRUE(pane.wait_for(cell, kWaitMs)) << pane.capture();
  pane.send_keys({"Escape"});
  ASSERT_TRUE(wait_gone(pane, cell, kWaitMs)) << pane.capture();
}

TEST_F(DicStart, InstallsOnTheFirstRunThenStartsTheDictionary) {
  {
    TmuxSession pane(dic_command());
    ASSERT_TRUE(pane.wait_for("sin instalar", kWaitMs)) << pane.capture();
    EXPECT_TRUE(fs::is_directory(home_));
    EXPECT_TRUE(fs::is_symlink(home_ / "dic.cmp"));  // reachable for descom while crovin runs
    pane.send_keys({"x"});
    ASSERT_TRUE(wait_for_zelbra(home_, kWaitMs / 1000)) << pane.capture();
    ASSERT_TRUE(pane.wait_for(kCastilianScreen, kWaitMs)) << pane.capture();
    EXPECT_TRUE(fs::exists(home_ / "DICCIO.dtc"));
    EXPECT_TRUE(fs::exists(home_ / "DICCIO.idx"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / "dic.cmp")));
    EXPECT_FALSE(fs::exists(home_ / "$comp"));
    EXPECT_FALSE(fs::exists(home_ / "dic.bat"));
    // The installed word list, both ways: casa has its Asturian translation,
    // and the Asturian casa lists domicilio among its Castilian ones.
    ASSERT_NO_FATAL_FAILURE(look_up(pane, "casa", list_cell("CASA")));
    pane.send_keys({"Tab"});
    ASSERT_TRUE(pane.wait_for(kAsturianScreen, kWaitMs)) << pane.capture();
    ASSERT_NO_FATAL_FAILURE(look_up(pane, "casa", list_cell("DOMICILIO")));
    pane.send_keys({"Escape"});
    EXPECT_EQ(pane.wait_exit(kWaitMs), 0) << pane.capture();
  }
  // Installed now: no question, zelbra at once.
  auto size = fs::file_size(home_ / "DICCIO.dtc");
  TmuxSession pane(dic_command());
  ASSERT_TRUE(wait_for_zelbra(home_, kWaitMs / 1000)) << pane.capture();
  ASSERT_TRUE(pane.wait_for(kCastilianScreen, kWaitMs)) << pane.capture();
  EXPECT_EQ(pane.capture().find("AVISO"), std::string::npos);
  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_exit(kWaitMs), 0) << pane.capture();
  EXPECT_EQ(fs::file_size(home_ / "DICCIO.dtc"), size);
}

// The output of a shell command line, standard error included, and its
// exit status.
std::string command_output(const std::string& command, int* status = nullptr) {
  std::string out;
  if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int s = ::pclose(p);
    if (status != nullptr) *status = s;
  }
  return out;
}

// A relative DIC_BUILD_DIR names the build seen from where ./dic starts,
// although the programs run in the dictionary directory.
TEST(DicBuildDir, RelativeToWhereDicStarts) {
  const fs::path build = kBin.parent_path();
  std::string pattern = (fs::temp_directory_path() / "dic-home-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path home = pattern;
  std::ofstream(home / "DICCIO.dtc").put('x');  // installed: crovin asks nothing
  const std::string out =
      command_output("cd '" + build.parent_path().string() + "' && env DIC_HOME='" + home.string() +
                     "' DIC_BUILD_DIR='" + build.filename().string() + "' DIC_NO_BUILD=1 '" +
                     (kSource / "dic").string() + "' < /dev/null");
  std::error_code ignored;
  fs::remove_all(home, ignored);
  EXPECT_EQ(out.find("is not built"), std::string::npos) << out;
  EXPECT_EQ(out.find("crovin ended"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << out;  // crovin took the screen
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
