// ./dic from an empty dictionary directory: crovin asks to install, descom
// unpacks dic.cmp there, zelbra starts in that directory, finds casa both
// ways and ends on Esc; a second start goes straight to zelbra. And ./dic
// around its programs: the dictionary directory it takes, the ones it
// refuses, and what it says when zelbra finds its files damaged.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/tmux_session.h"
#include "tests/support/wait_until.h"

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
  return test_wait::wait_until([&] { return zelbra_runs_in(directory); }, std::chrono::seconds(seconds));
}

// Polls the pane until it no longer holds text, at most timeout_ms.
bool wait_gone(const TmuxSession& pane, const std::string& text, int timeout_ms) {
  return test_wait::wait_until([&] { return pane.capture().find(text) == std::string::npos; },
                               std::chrono::milliseconds(timeout_ms));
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
// although the programs run in the dictionary directory.  Run without a
// terminal, it writes text only.
TEST(DicBuildDir, RelativeToWhereDicStarts) {
  const fs::path build = kBin.parent_path();
  std::string pattern = (fs::temp_directory_path() / "dic-home-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path home = pattern;
  std::ofstream(home / "DICCIO.dtc").put('x');  // installed: crovin asks nothing
  std::ofstream(home / "DICCIO.idx").put('x');
  const std::string out =
      command_output("cd '" + build.parent_path().string() + "' && env DIC_HOME='" + home.string() +
                     "' DIC_BUILD_DIR='" + build.filename().string() + "' DIC_NO_BUILD=1 '" +
                     (kSource / "dic").string() + "' < /dev/null");
  std::error_code ignored;
  fs::remove_all(home, ignored);
  EXPECT_EQ(out.find("is not built"), std::string::npos) << out;
  EXPECT_EQ(out.find("crovin ended"), std::string::npos) << out;
  // Standard output is a pipe: crovin's screen comes as text lines, no
  // terminal codes; zelbra says in a line of its own that it needs a
  // terminal.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_NE(out.find("no es un terminal.\n"), std::string::npos) << out;
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n') << out;
}

// A build directory for ./dic whose crovin is the real launcher and whose
// zelbra is a stub: it notes the directory it runs in and ends with the
// code in DIC_TEST_ZELBRA_EXIT. The other programs are there, doing
// nothing. Removed on destruction.
class StubBuild {
 public:
  StubBuild() {
    std::string pattern = (fs::temp_directory_path() / "dic-stubs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    base_ = pattern;
    const fs::path bin = base_ / "build/bin";
    fs::create_directories(bin);
    fs::create_symlink(kBin / "crovin", bin / "crovin");
    script(bin / "zelbra", "pwd > '" + ran().string() + "'\nexit \"${DIC_TEST_ZELBRA_EXIT:-0}\"\n");
    script(bin / "descom", "exit 1\n");
    for (const char* data : {"DIC.PAN", "dic.cmp"}) std::ofstream(bin / data).put('x');
  }
  ~StubBuild() {
    std::error_code ignored;
    if (!base_.empty()) fs::remove_all(base_, ignored);
  }
  StubBuild(const StubBuild&) = delete;
  StubBuild& operator=(const StubBuild&) = delete;

  const fs::path& base() const { return base_; }
  fs::path bin() const { return base_ / "build/bin"; }
  // Where zelbra ran; absent when it did not.
  fs::path ran() const { return base_ / "zelbra-ran"; }

  // ./dic started in `from` with DIC_HOME=home and the extra environment
  // ("NAME=value ..."), keys at their end; its standard error, and its exit
  // status in *status.
  std::string run(const fs::path& from, const std::string& home, const std::string& environment,
                  int* status) const {
    const fs::path err = base_ / "stderr";
    const int s = std::system(("cd '" + from.string() + "' && env DIC_HOME='" + home + "' DIC_BUILD_DIR='" +
                               (base_ / "build").string() + "' DIC_NO_BUILD=1 " + environment + " '" +
                               (kSource / "dic").string() + "' < /dev/null > /dev/null 2> '" + err.string() +
                               "'")
                                  .c_str());
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream in(err);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static void script(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

  fs::path base_;
};

// An installed dictionary: the launcher asks nothing.
void install_dictionary(const fs::path& home, const char* index_name = "DICCIO.idx") {
  fs::create_directories(home);
  std::ofstream(home / "DICCIO.dtc").put('x');
  std::ofstream(home / index_name).put('x');
}

// A relative DIC_HOME is taken from where ./dic starts, and the link to the
// archive that ./dic puts there for crovin's run goes again.
TEST(DicHome, RelativeIsTakenFromWhereDicStarts) {
  if (!fs::exists(kBin / "crovin")) GTEST_SKIP() << "crovin is not built yet";
  StubBuild stubs;
  install_dictionary(stubs.base() / "words");
  int status = -1;
  const std::string err = stubs.run(stubs.base(), "words", "", &status);
  EXPECT_EQ(status, 0) << err;
  std::ifstream ran(stubs.ran());
  std::string directory;
  std::getline(ran, directory);
  EXPECT_EQ(directory, (stubs.base() / "words").string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(stubs.base() / "words/dic.cmp")));
}

// A directory that not even root can write into while this lives (the
// immutable flag); ok() is false where the file system has no such flag.
class Immutable {
 public:
  explicit Immutable(const fs::path& directory) : directory_(directory) {
    ok_ = std::system(("chattr +i '" + directory_.string() + "' 2>/dev/null").c_str()) == 0;
  }
  ~Immutable() {
    if (ok_) (void)!std::system(("chattr -i '" + directory_.string() + "'").c_str());
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  fs::path directory_;
  bool ok_ = false;
};

// A dictionary directory that cannot be written, or cannot be created:
// ./dic ends with an error and zelbra is not started.
TEST(DicHome, ThatCannotBeWrittenStartsNoDictionary) {
  if (!fs::exists(kBin / "crovin")) GTEST_SKIP() << "crovin is not built yet";
  struct Case {
    const char* name;
    const char* below;     // DIC_HOME below the read-only directory
    const char* expected;  // in the error output
  };
  const Case cases[] = {
      {"read-only", "", "crovin ended with code 1"},
      {"cannot be created", "words", "cannot be created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StubBuild stubs;
    const fs::path read_only = stubs.base() / "read-only";
    fs::create_directory(read_only);
    Immutable frozen(read_only);
    if (!frozen.ok()) GTEST_SKIP() << "no immutable flag on " << read_only;
    const std::string home = (read_only / c.below).string();
    int status = -1;
    const std::string err = stubs.run(stubs.base(), home, "", &status);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    EXPECT_NE(err.find(home), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(stubs.ran()));
  }
}

// A source tree of ./dic's own: the script, a top CMakeLists.txt changed
// after the last build, a tools/install-deps that installs nothing, and a
// build of stubs named as the real build's programs and files (dicmd says
// what it was given).  Removed on destruction.
class StubTree {
 public:
  explicit StubTree(const std::string& cmake_lists) {
    std::string pattern = (fs::temp_directory_path() / "dic-tree-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    base_ = pattern;
    fs::create_directories(base_ / "tools");
    fs::copy_file(kSource / "dic", base_ / "dic");
    script(base_ / "tools/install-deps", "exit 0\n");
    std::ofstream(base_ / "CMakeLists.txt") << cmake_lists;
    fs::create_directories(bin());
    fs::create_directories(build() / "lib/dico");
    // What the real build made, by name: programs that do nothing, files
    // of one byte.
    for (const char* folder : {"bin", "lib/dico"}) {
      std::error_code missing;
      for (const fs::directory_entry& e : fs::directory_iterator(kBin.parent_path() / folder, missing)) {
        const fs::path stub = build() / folder / e.path().filename();
        if (std::string(folder) == "bin" && (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
          script(stub, "exit 0\n");
        else
          std::ofstream(stub).put('x');
      }
    }
    // And ./dic's own programs, should this build lack some.
    for (const char* p : {"crovin", "zelbra", "descom", "idxcheck"}) script(bin() / p, "exit 0\n");
    for (const char* p : {"DIC.PAN", "dic.cmp"}) std::ofstream(bin() / p).put('x');
    script(bin() / "dicmd", "echo \"dicmd ran: $*\"\n");
    std::ofstream(build() / "dic-built.stamp").put('x');
    fs::last_write_time(build() / "dic-built.stamp", fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  ~StubTree() {
    std::error_code ignored;
    if (!base_.empty()) fs::remove_all(base_, ignored);
  }
  StubTree(const StubTree&) = delete;
  StubTree& operator=(const StubTree&) = delete;

  fs::path build() const { return base_ / "build"; }
  fs::path bin() const { return base_ / "build/bin"; }

  // ./dic of the tree with these arguments, building as it sees fit; its
  // standard output and error, and its exit status in *status.
  std::string run(const std::string& args, std::string* out, int* status) const {
    const fs::path err = base_ / "stderr", put = base_ / "stdout";
    const int s = std::system(("env -u DIC_BUILD_DIR -u DIC_NO_BUILD DIC_HOME='" + (base_ / "words").string() +
                               "' '" + (base_ / "dic").string() + "' " + args + " < /dev/null > '" + put.string() +
                               "' 2> '" + err.string() + "'")
                                  .c_str());
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    *out = text_of(put);
    return text_of(err);
  }

 private:
  static void script(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  static std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path base_;
};

// Sources newer than a build this user may not write (a team member's
// tree): one line says why nothing was rebuilt, and the programs that are
// built run; one that is not built, or a build that fails, ends ./dic with
// the exit code of a failed build, 7, never that of "nothing found".
TEST(DicRebuild, ABuildThatCannotBeWrittenRunsWhatIsBuiltAndAFailedOneHasItsCode) {
  const std::string failing = "cmake_minimum_required(VERSION 3.25)\nproject(stub NONE)\n"
                              "message(FATAL_ERROR \"this tree does not build\")\n";
  const struct {
    const char* name;
    bool writable;          // the build directory
    const char* remove;     // a program not built, or ""
    int status;
    std::vector<std::string> said;  // in stderr, in this order
    long said_lines;
    const char* out;
  } cases[] = {
      // Why it was not rebuilt comes first: newer sources, or a program
      // missing (a build without the dicod module lacks that first).
      {"build not writable", false, "", 0, {"dic: not rebuilt ("}, 1, "dicmd ran: look casa\n"},
      {"build not writable, dicmd not built", false, "dicmd", 7,
       {"dic: not rebuilt (", " is not built): ", "dic: ", "/bin/dicmd is not built\n"}, 2, ""},
      {"the build fails", true, "", 7, {"this tree does not build", "dic: the build failed; see the messages above\n"},
       -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubTree tree(failing);
    if (*c.remove != '\0') fs::remove(tree.bin() / c.remove);
    std::unique_ptr<Immutable> frozen;
    if (!c.writable) {
      frozen = std::make_unique<Immutable>(tree.build());
      if (!frozen->ok()) GTEST_SKIP() << "no immutable flag on " << tree.build();
    }
    std::string out;
    int status = -1;
    const std::string err = tree.run("look casa", &out, &status);
    EXPECT_EQ(status, c.status) << err;
    EXPECT_EQ(out, c.out) << err;
    size_t at = 0;
    for (const std::string& s : c.said) {
      at = err.find(s, at);
      ASSERT_NE(at, std::string::npos) << s << "\n" << err;
    }
    if (c.said_lines >= 0) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.said_lines) << err;
    }
    if (!c.writable) {
      EXPECT_NE(err.find("may not write " + tree.build().string() + " (owner "), std::string::npos) << err;
      EXPECT_EQ(err.find("ermission denied"), std::string::npos) << err;
    }
  }
}

// After zelbra ends with an error that means damaged files on an installed
// dictionary, one line says what to run: the start command's own check and
// repair.
TEST(DicDamaged, SaysWhatToRunAfterZelbraEnds) {
  if (!fs::exists(kBin / "crovin")) GTEST_SKIP() << "crovin is not built yet";
  struct Case {
    int code;
    bool installed;
    bool hint;
  };
  const Case cases[] = {{30, true, true},  {14, true, true}, {20, true, true}, {102, true, true},
                        {15, true, false}, {0, true, false}, {30, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("zelbra ends with " + std::to_string(c.code) + (c.installed ? "" : ", nothing installed"));
    StubBuild stubs;
    const fs::path home = stubs.base() / "words";
    if (c.installed) install_dictionary(home, "diccio.IDX");
    int status = -1;
    const std::string err =
        stubs.run(stubs.base(), home.string(), "DIC_TEST_ZELBRA_EXIT=" + std::to_string(c.code), &status);
    EXPECT_EQ(status, c.code) << err;
    EXPECT_TRUE(fs::exists(stubs.ran()));
    const std::string hint = "dic: the dictionary in " + home.string() + " looks damaged (zelbra ended with error " +
                             std::to_string(c.code) + "); see what is wrong with: " + (kSource / "dic").string() +
                             " check; rebuild its index from its records with: " + (kSource / "dic").string() +
                             " repair\n";
    EXPECT_EQ(err, c.hint ? hint : "");
  }
}

// ./dic share runs the sharing command on the dictionary directory and
// nothing else: no launcher, no dictionary.
TEST(DicShare, TurnsSharingOnAndOffInTheDictionaryDirectory) {
  const fs::path home = fs::temp_directory_path() / ("dic-share-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const std::string dic = "env DIC_HOME='" + home.string() + "' DIC_BUILD_DIR='" + kBin.parent_path().string() +
                          "' DIC_NO_BUILD=1 '" + (kSource / "dic").string() + "' share ";
  auto run = [&](const std::string& args, std::string* out) {
    std::FILE* p = ::popen((dic + args + " 2>/dev/null </dev/null").c_str(), "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out->append(buffer, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  // --empty: no word list installed first, so that a dictionary file would
  // tell that crovin ran.
  EXPECT_EQ(run("on --empty", &out), 0);
  EXPECT_TRUE(fs::exists(home / "DICCIO.shr"));
  out.clear();
  EXPECT_EQ(run("status", &out), 0);
  EXPECT_EQ(out, "shared\n");
  EXPECT_EQ(run("off", &out), 0);
  EXPECT_FALSE(fs::exists(home / "DICCIO.shr"));
  EXPECT_FALSE(fs::exists(home / "DICCIO.dtc"));  // crovin did not run
  EXPECT_EQ(run("maybe", &out), 2);
  fs::remove_all(home);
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
  EXPECT_NE(out.find("exits 7 when the programs could not be built"), std::string::npos) << out;
  // Every option that serve's own help lists is in the overview too.
  std::string serve_help;
  if (std::FILE* p = ::popen(("'" + (kSource / "dic").string() + "' serve --help").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) serve_help.append(buffer, n);
    EXPECT_EQ(::pclose(p), 0);
  }
  int options = 0;
  for (size_t at = serve_help.find("\n  --"); at != std::string::npos; at = serve_help.find("\n  --", at + 1)) {
    const std::string option = serve_help.substr(at + 3, serve_help.find(' ', at + 3) - (at + 3));
    ++options;
    EXPECT_TRUE(out.find("[" + option) != std::string::npos || out.find("| " + option) != std::string::npos)
        << option << "\n" << out;
  }
  EXPECT_GE(options, 5) << serve_help;
}

// Every command of dicmd is one of ./dic too: its first argument hands
// each one on, and none is taken for an option of zelbra.
TEST(DicCommands, EveryCommandOfDicmdIsHandedOn) {
  if (!fs::exists(kBin / "dicmd")) GTEST_SKIP() << "dicmd is not built yet";
  const auto output = [](const std::string& command, int* status) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      *status = ::pclose(p);
    }
    return out;
  };
  int status = -1;
  const std::string overview = output("'" + (kBin / "dicmd").string() + "' --help", &status);
  const std::size_t from = overview.find("Commands:\n");
  ASSERT_NE(from, std::string::npos) << overview;
  std::vector<std::string> names;
  for (std::size_t at = overview.find("\n  ", from); at != std::string::npos && overview.compare(at, 3, "\n  ") == 0;
       at = overview.find('\n', at + 1)) {
    names.push_back(overview.substr(at + 3, overview.find(' ', at + 3) - (at + 3)));
  }
  EXPECT_GE(names.size(), 10u) << overview;
  for (const std::string& name : names) {
    const std::string help = output("env DIC_BUILD_DIR='" + kBin.parent_path().string() + "' DIC_NO_BUILD=1 '" +
                                        (kSource / "dic").string() + "' " + name + " --help 2>&1",
                                    &status);
    EXPECT_EQ(status, 0) << name << ": " << help;
    EXPECT_EQ(help.rfind("Usage: dicmd " + name, 0), 0u) << name << ": " << help;
  }
}

}  // namespace
