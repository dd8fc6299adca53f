// The writers of the dictionary (import in both modes, repair, zelbra's add
// in both modes) with a failure at each of their writes, syncs and renames
// in turn, and a kill at each: after every run the command failed or its
// change is whole, the dictionary checks clean without a repair, every
// entry it had before is there, and what the command said it stored (or
// did not) is what the next program finds.  And zelbra's add on a full disk of the
// test's own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/crafted_journal.h"

namespace fs = std::filesystem;

namespace {

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  // The shell reports a child killed by a signal as 128 + its number.
  return WEXITSTATUS(status);
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a shell command prints on its standard output.
std::string read_text_of_command(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.insert(line);
  return out;
}

// Pairs QZ<abc> / QY<abc>, as import lines.
std::vector<std::pair<std::string, std::string>> new_pairs(int count, const std::string& first, const std::string& second) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string letters = "ABCDEFGHIJ";
  for (int i = 0; i < count; ++i) {
    std::string tail{letters[i / 100 % 10], letters[i / 10 % 10], letters[i % 10]};
    out.emplace_back(first + tail, second + tail);
  }
  return out;
}

struct FaultCase {
  const char* name;
  bool shared;
  const char* program;  // "import", "repair" or "zelbra"
  const char* ops;      // what the library counts and fails
  const char* error;    // EIO, ENOSPC or KILL
  const char* mode;     // once or always
};

std::string case_name(const testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

class Faults : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dic-faults-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "base");
    bin_ = DIC_BIN_DIR;
    // A small dictionary of its own: 150 pairs, one of them deleted, so
    // that the data file has a free record.
    std::ofstream words(root_ / "words.tsv");
    for (const auto& [a, b] : new_pairs(150, "PA", "PB")) words << a << '\t' << b << '\n';
    words.close();
    ASSERT_EQ(run(env(root_ / "base") + " dicmd import --empty '" + (root_ / "words.tsv").string() + "' >/dev/null"), 0);
    if (GetParam().shared) {
      ASSERT_EQ(run(env(root_ / "base") + " dicmd share on >/dev/null"), 0);
    }
    base_entries_ = export_of(root_ / "base");
    ASSERT_EQ(base_entries_.size(), 300u);
    std::ofstream add(root_ / "add.tsv");
    for (const auto& [a, b] : new_pairs(40, "QZ", "QY")) add << a << '\t' << b << '\n';
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string env(const fs::path& home) const {
    return "cd '" + home.string() + "' && env DIC_HOME='" + home.string() + "' PATH='" + bin_ + "':\"$PATH\"";
  }

  std::set<std::string> export_of(const fs::path& home) const {
    const fs::path out = root_ / "export.tsv";
    if (run(env(home) + " dicmd export > '" + out.string() + "' 2>/dev/null") != 0) return {};
    return lines_of(read_text(out));
  }

  std::string command(const FaultCase& c) const {
    const std::string program = c.program;
    if (program == "import") return "dicmd import --empty '" + (root_ / "add.tsv").string() + "'";
    if (program == "repair") return "dicmd repair";
    return "DIC_CONSOLE=headless DIC_HEADLESS_KEYS='QWAB\\rQWFC\\r\\e\\e\\e\\e' DIC_HEADLESS_SNAPSHOTS='" +
           (root_ / "screens").string() + "' zelbra";
  }

  // The pairs the run was to add: (Castilian, Asturian).
  std::vector<std::pair<std::string, std::string>> wanted(const FaultCase& c) const {
    const std::string program = c.program;
    if (program == "import") return new_pairs(40, "QZ", "QY");
    if (program == "zelbra") return {{"QWAB", "QWFC"}};
    return {};
  }

  // One run with the Nth counted call failing (0: none); its exit code.
  int run_faulty(const FaultCase& c, long n, const fs::path& home) const {
    const std::string fault = std::string("IO_FAULT_DIR='") + home.string() + "' IO_FAULT_OPS=" + c.ops +
                              " IO_FAULT_AT=" + std::to_string(n) + " IO_FAULT_ERRNO=" + c.error +
                              " IO_FAULT_MODE=" + c.mode + " IO_FAULT_COUNT='" + (root_ / "count").string() +
                              "' LD_PRELOAD='" DIC_IO_FAULT_LIB "' ASAN_OPTIONS=verify_asan_link_order=0";
    return run(env(home) + " " + fault + " " + command(c) + " >'" + (root_ / "stdout").string() + "' 2>'" +
               (root_ / "stderr").string() + "'");
  }

  void fresh_copy(const fs::path& home) const {
    fs::remove_all(home);
    fs::create_directories(home);
    for (const auto& e : fs::directory_iterator(root_ / "base")) fs::copy(e.path(), home / e.path().filename());
  }

  fs::path root_;
  std::string bin_;
  std::set<std::string> base_entries_;
};

TEST_P(Faults, EachRunFailsOrIsWholeAndLeavesASoundDictionary) {
  const FaultCase& c = GetParam();
  const fs::path home = root_ / "home";
  fresh_copy(home);
  ASSERT_EQ(run_faulty(c, 0, home), 0) << read_text(root_ / "stderr");
  const long calls = std::stol(read_text(root_ / "count"));
  ASSERT_GT(calls, 0);
  const auto pairs = wanted(c);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n) + " of " + std::to_string(calls));
    fresh_copy(home);
    fs::remove(root_ / "screens");
    const int code = run_faulty(c, n, home);
    const std::string said = read_text(root_ / "stderr");
    // Whoever comes next finds the dictionary sound, without a repair.
    EXPECT_EQ(run(env(home) + " dicmd check >/dev/null 2>&1"), 0) << said;
    const std::set<std::string> now = export_of(home);
    for (const std::string& e : base_entries_) {
      if (now.count(e) == 0) {
        ADD_FAILURE() << "entry lost: " << e << "; " << said;
        break;
      }
    }
    size_t stored = 0;
    for (const auto& [a, b] : pairs) {
      const bool one = now.count("spa-ast\t" + a + "\t" + b) != 0;
      const bool other = now.count("ast-spa\t" + b + "\t" + a) != 0;
      EXPECT_EQ(one, other) << "half a pair: " << a << "; " << said;
      stored += one ? 1 : 0;
    }
    const std::string program = c.program;
    const bool killed = std::string(c.error) == "KILL" && code == 128 + 9;
    if (code == 0 && program == "zelbra") {
      // zelbra goes on after a failed add: it said so on line 25, or the
      // pair is in.
      const bool told = read_text(root_ / "screens").find(": nun se guard") != std::string::npos;
      EXPECT_TRUE(stored == pairs.size() || (told && stored == 0)) << "stored " << stored;
    } else if (code == 0) {
      EXPECT_EQ(stored, pairs.size()) << "exit 0 with " << stored << " of " << pairs.size() << " pairs";
    } else if (!killed) {
      EXPECT_NE(said.find("dicmd "), std::string::npos) << "a failure without a message";
    }
    // What the command says it stored is what the next program finds.
    if (said.find("nothing of them was stored") != std::string::npos || said.find("is unchanged") != std::string::npos) {
      EXPECT_EQ(stored, 0u) << "said nothing was stored: " << said;
    }
    if (read_text(root_ / "stdout").find(std::to_string(2 * pairs.size()) + " entries added") != std::string::npos) {
      EXPECT_EQ(stored, pairs.size()) << "said they were added: " << said;
    }
    if (testing::Test::HasFailure()) break;
  }
}

const FaultCase kFaultCases[] = {
    {"ImportSharedWriteError", true, "import", "write", "EIO", "once"},
    {"ImportSharedSyncError", true, "import", "sync,rename", "EIO", "once"},
    {"ImportSharedFullDisk", true, "import", "write", "ENOSPC", "always"},
    {"ImportSharedWriteErrorsFromThenOn", true, "import", "write", "EIO", "always"},
    {"ImportSharedKill", true, "import", "write,sync", "KILL", "once"},
    {"ImportExclusiveWriteError", false, "import", "write,sendfile", "EIO", "once"},
    {"ImportExclusiveSyncOrRenameError", false, "import", "sync,rename", "EIO", "once"},
    {"ImportExclusiveFullDisk", false, "import", "write,sendfile", "ENOSPC", "always"},
    {"RepairWriteError", false, "repair", "write", "EIO", "once"},
    {"RepairSyncOrRenameError", false, "repair", "sync,rename", "EIO", "once"},
    {"ZelbraExclusiveWriteError", false, "zelbra", "write,sync,rename", "EIO", "once"},
    {"ZelbraExclusiveFullDisk", false, "zelbra", "write", "ENOSPC", "always"},
    {"ZelbraSharedWriteError", true, "zelbra", "write,sync,rename", "EIO", "once"},
    {"ZelbraSharedKill", true, "zelbra", "write,sync,rename", "KILL", "once"},
    {"ZelbraExclusiveKill", false, "zelbra", "write,sync,rename", "KILL", "once"},
};

INSTANTIATE_TEST_SUITE_P(Writers, Faults, testing::ValuesIn(kFaultCases), case_name);

// A small disk of the test's own (a tmpfs in its directory, unmounted at
// the end), filled to the last byte: zelbra's add says on line 25 that the
// disk is full and nothing was stored, goes on, and the dictionary is as it
// was.  Once there is room again the same add stores the pair.
TEST(FullDisk, ZelbraSaysTheDiskIsFullStoresNothingAndGoesOn) {
  const fs::path root = fs::temp_directory_path() / ("dic-full-disk-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path disk = root / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
    const std::string why = std::strerror(errno);
    fs::remove_all(root);
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << why << "); the full-disk case is not run";
  }
  struct Unmount {
    fs::path root, disk;
    ~Unmount() {
      ::umount2(disk.c_str(), MNT_DETACH);
      fs::remove_all(root);
    }
  } unmount{root, disk};
  const std::string bin = DIC_BIN_DIR;
  const std::string env = "cd '" + disk.string() + "' && env DIC_HOME='" + disk.string() + "' PATH='" + bin +
                          "':\"$PATH\"";
  {
    std::ofstream words(root / "words.tsv");
    for (const auto& [a, b] : new_pairs(300, "PA", "PB")) words << a << '\t' << b << '\n';
  }
  ASSERT_EQ(run(env + " dicmd import --empty '" + (root / "words.tsv").string() + "' >/dev/null"), 0);
  const std::set<std::string> before = lines_of(read_text_of_command(env + " dicmd export"));
  ASSERT_EQ(before.size(), 600u);
  // Every byte of the disk taken.
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }
  std::ofstream(disk / "filler", std::ios::binary | std::ios::app) << 'x';
  const std::string zelbra = " DIC_CONSOLE=headless DIC_HEADLESS_KEYS='QWAB\\rQWFC\\r\\e\\e\\e' DIC_HEADLESS_SNAPSHOTS='" +
                             (root / "screens").string() + "' zelbra >/dev/null 2>&1";
  EXPECT_EQ(run(env + zelbra), 0);
  const std::string screens = read_text(root / "screens");
  EXPECT_NE(screens.find("Discu llenu en DICCIO"), std::string::npos) << screens.substr(0, 4000);
  EXPECT_NE(screens.find("nun se guard"), std::string::npos);
  EXPECT_EQ(run(env + " dicmd check >/dev/null 2>&1"), 0);
  EXPECT_EQ(lines_of(read_text_of_command(env + " dicmd export")), before);
  // Room again: the add goes in, both ways.
  fs::remove(disk / "filler");
  fs::remove(root / "screens");
  EXPECT_EQ(run(env + zelbra), 0);
  const std::set<std::string> after = lines_of(read_text_of_command(env + " dicmd export"));
  EXPECT_EQ(after.size(), 602u);
  EXPECT_EQ(after.count("spa-ast\tQWAB\tQWFC"), 1u);
  EXPECT_EQ(after.count("ast-spa\tQWFC\tQWAB"), 1u);
}

}  // namespace

namespace {

// A directory with a small dictionary, for the planted-link cases.
class Planted : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dic-planted-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(home());
    fs::create_directories(out());
    std::ofstream words(root_ / "words.tsv");
    for (const auto& [a, b] : new_pairs(20, "PA", "PB")) words << a << '\t' << b << '\n';
    words.close();
    std::ofstream(victim()) << "not to be touched\n";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path home() const { return root_ / "home"; }
  fs::path out() const { return root_ / "out"; }
  fs::path victim() const { return root_ / "victim"; }
  std::string env() const {
    return "cd '" + home().string() + "' && env DIC_HOME='" + home().string() + "' PATH='" + std::string(DIC_BIN_DIR) +
           "':\"$PATH\"";
  }
  int import_words() const { return run(env() + " dicmd import --empty '" + (root_ / "words.tsv").string() + "' >/dev/null 2>&1"); }
  void plant(const fs::path& link) const {
    fs::create_directories(link.parent_path());
    fs::create_symlink(victim(), link);
  }
  fs::path root_;
};

// Every temporary file a program writes, and every file it puts in place,
// planted beforehand as a link to a file of someone else's: the program
// never writes through it.
TEST_F(Planted, NoTemporaryFileIsWrittenThroughALink) {
  const struct {
    const char* what;
    bool dictionary_first;  // the dictionary is there before the command
    std::vector<std::string> links;  // planted, relative to home or out ("out/...")
    std::string command;
    int exit;
  } cases[] = {
      {"tsv export", true, {"out/dic.tsv.part", "out/dic.tsv"}, "dicmd export --to '{out}'", 0},
      {"dictd export", true,
       {"out/spa-ast.dict.part", "out/spa-ast.index.part", "out/ast-spa.dict.part", "out/ast-spa.index"},
       "dicmd export --format dictd --to '{out}'", 0},
      {"StarDict export", true,
       {"out/spa-ast/spa-ast.ifo.part", "out/spa-ast/spa-ast.idx.part", "out/ast-spa/ast-spa.dict.part",
        "out/ast-spa/ast-spa.syn"},
       "dicmd export --format stardict --to '{out}'", 0},
      {"exclusive import", true, {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok"}, "dicmd import --empty '{words}'", 0},
      {"repair", true, {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok"}, "dicmd repair", 0},
      {"import into an empty directory", false, {"AUX$$$.dtc", "AUX$$$.idx"}, "dicmd import --empty '{words}'", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home());
    fs::remove_all(out());
    fs::create_directories(home());
    fs::create_directories(out());
    if (c.dictionary_first) {
      ASSERT_EQ(import_words(), 0);
    }
    for (const std::string& l : c.links)
      plant(l.rfind("out/", 0) == 0 ? out() / l.substr(4) : home() / l);
    std::string command = c.command;
    for (auto [key, value] : {std::pair<std::string, std::string>{"{out}", out().string()},
                              {"{words}", (root_ / "words.tsv").string()}}) {
      const size_t at = command.find(key);
      if (at != std::string::npos) command.replace(at, key.size(), value);
    }
    EXPECT_EQ(run(env() + " " + command + " >/dev/null 2>&1"), c.exit);
    EXPECT_EQ(read_text(victim()), "not to be touched\n");
    EXPECT_EQ(run(env() + " dicmd check >/dev/null 2>&1"), 0);
  }
}

// The journal planted as a link: the add fails, says so, and stores
// nothing; the file linked to is left alone.
TEST_F(Planted, AJournalLinkFailsTheAddAndIsNotWrittenThrough) {
  ASSERT_EQ(import_words(), 0);
  plant(home() / "DICCIO.jnl");
  EXPECT_EQ(run(env() + " DIC_CONSOLE=headless DIC_HEADLESS_KEYS='QWAB\\rQWFC\\r\\e\\e\\e' DIC_HEADLESS_SNAPSHOTS='" +
                (root_ / "screens").string() + "' zelbra >/dev/null 2>&1"),
            0);
  EXPECT_NE(read_text(root_ / "screens").find("en DICCIO.jnl: nun se guard"), std::string::npos);
  EXPECT_EQ(read_text(victim()), "not to be touched\n");
  EXPECT_EQ(run(env() + " dicmd look qwab >/dev/null 2>&1"), 1);
}

// A dictd export whose second rename fails leaves the files of the export
// before it, all of them: the databases go in place together or not at all.
TEST_F(Planted, AnExportOfSeveralFilesGoesInTogetherOrNotAtAll) {
  ASSERT_EQ(import_words(), 0);
  ASSERT_EQ(run(env() + " dicmd export --format stardict --to '" + out().string() + "' >/dev/null 2>&1"), 0);
  std::map<std::string, std::string> before;
  for (const auto& e : fs::recursive_directory_iterator(out()))
    if (e.is_regular_file()) before[e.path().string()] = read_text(e.path());
  std::ofstream(root_ / "more.tsv") << "QWAB\tQWFC\n";
  ASSERT_EQ(run(env() + " dicmd import --empty '" + (root_ / "more.tsv").string() + "' >/dev/null 2>&1"), 0);
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("failing rename " + std::to_string(n));
    const int code = run(env() + " IO_FAULT_DIR='" + out().string() + "' IO_FAULT_OPS=rename IO_FAULT_AT=" +
                         std::to_string(n) + " LD_PRELOAD='" DIC_IO_FAULT_LIB
                         "' ASAN_OPTIONS=verify_asan_link_order=0 dicmd export --format stardict --to '" +
                         out().string() + "' >/dev/null 2>&1");
    EXPECT_NE(code, 0);
    std::map<std::string, std::string> now;
    for (const auto& e : fs::recursive_directory_iterator(out()))
      if (e.is_regular_file()) now[e.path().string()] = read_text(e.path());
    EXPECT_EQ(now, before);
  }
}

}  // namespace

namespace {

// What killed writers leave behind goes with the next program that has the
// dictionary alone, in both modes; an import into an empty directory
// leaves no lock file.
TEST_F(Planted, LeftoversGoWithTheNextProgramThatHasTheDictionaryAlone) {
  ASSERT_EQ(import_words(), 0);
  EXPECT_FALSE(fs::exists(home() / ".dicmd.lock"));
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    if (shared) {
      ASSERT_EQ(run(env() + " dicmd share on >/dev/null"), 0);
    }
    std::ofstream(home() / "AUX$$$.dtc") << std::string(100000, 'x');
    std::ofstream(home() / "AUX$$$.idx") << std::string(1024, 'x');
    EXPECT_EQ(run(env() + " DIC_CONSOLE=headless DIC_HEADLESS_KEYS='\\e' zelbra >/dev/null 2>&1"), 0);
    EXPECT_FALSE(fs::exists(home() / "AUX$$$.dtc"));
    EXPECT_FALSE(fs::exists(home() / "AUX$$$.idx"));
    EXPECT_EQ(run(env() + " dicmd check >/dev/null 2>&1"), 0);
  }
}

}  // namespace

namespace {

// A repair of a shared dictionary cut short after its marker (a failed
// rename, or a kill between the renames) leaves the new files half in
// place; the next writer is an import of the team's, through the table
// layer.  It finishes the replacement first and adds its pair to the
// dictionary that then stands: the pair is there and the dictionary checks
// sound, with no repair in between.  Before that import, a check reads the
// dictionary as the replacement makes it.
TEST_F(Planted, AReplacementCutShortIsFinishedBeforeASharedImportAdds) {
  const struct {
    const char* what;
    std::string cut;  // the environment that cuts the repair short
  } cases[] = {
      {"first rename fails", "IO_FAULT_OPS=rename IO_FAULT_AT=1"},
      {"second rename fails", "IO_FAULT_OPS=rename IO_FAULT_AT=2"},
      {"killed after the marker", "DIC_TEST_KILL_AT=marked"},
      {"killed after the data file's rename", "DIC_TEST_KILL_AT=data"},
  };
  std::ofstream(root_ / "pair.tsv") << "QTBAJ\tQTCAJ\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home());
    fs::create_directories(home());
    ASSERT_EQ(import_words(), 0);
    ASSERT_EQ(run(env() + " dicmd share on >/dev/null"), 0);
    const std::string fault = "IO_FAULT_DIR='" + home().string() + "' LD_PRELOAD='" DIC_IO_FAULT_LIB
                              "' ASAN_OPTIONS=verify_asan_link_order=0 " + c.cut;
    const int cut = run(env() + " " + fault + " dicmd repair >/dev/null 2>&1");
    ASSERT_NE(cut, 0);
    ASSERT_TRUE(fs::exists(home() / "AUX$$$.ok"));
    EXPECT_EQ(run(env() + " dicmd check >/dev/null 2>&1"), 0);
    const std::string said = read_text_of_command(env() + " dicmd import '" + (root_ / "pair.tsv").string() + "'");
    EXPECT_NE(said.find("2 entries added"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(home() / "AUX$$$.ok"));
    EXPECT_EQ(run(env() + " dicmd check >/dev/null 2>&1"), 0);
    const std::set<std::string> now = lines_of(read_text_of_command(env() + " dicmd export"));
    EXPECT_EQ(now.size(), 42u);
    EXPECT_EQ(now.count("spa-ast\tQTBAJ\tQTCAJ"), 1u);
    EXPECT_EQ(now.count("ast-spa\tQTCAJ\tQTBAJ"), 1u);
  }
}

}  // namespace

namespace {

// Another member of a team's directory puts a link, or what is not a
// regular file, where a file of the dictionary goes, or a journal that
// names files elsewhere: each program refuses it with a message naming it
// and writes nothing through it; the private file outside the directory
// keeps every byte.
TEST_F(Planted, ALinkAPipeOrAForeignJournalIsRefusedAndNamed) {
  const std::string victim_path = victim().string();
  const struct {
    const char* what;
    bool dictionary_first;
    const char* name;     // what is planted in the dictionary directory
    const char* kind;     // "link", "pipe" or a journal naming "journal:<name>"
    const char* command;  // run in the directory
    const char* named;    // what the message names
  } cases[] = {
      {"the data file, to an import", true, "DICCIO.dtc", "link", "dicmd import '{words}'", "DICCIO.dtc"},
      {"the data file, to a look-up", true, "DICCIO.dtc", "link", "dicmd look pa", "DICCIO.dtc"},
      {"the data file as a pipe, to a look-up", true, "DICCIO.dtc", "pipe", "dicmd look pa", "DICCIO.dtc"},
      {"the index, to a look-up", true, "DICCIO.idx", "link", "dicmd look pa", "DICCIO.idx"},
      {"the share note", true, "DICCIO.shr", "link", "dicmd share on", "DICCIO.shr"},
      {"the share note as a pipe", true, "DICCIO.shr", "pipe", "dicmd share on", "DICCIO.shr"},
      {"the writers' lock file", false, ".dicmd.lock", "link", "dicmd import --empty '{words}'", ".dicmd.lock"},
      {"a journal naming an absolute path, to a look-up", true, "DICCIO.jnl", "journal:{victim}", "dicmd look pa",
       "DICCIO.jnl"},
      {"a journal naming ../victim, to a look-up", true, "DICCIO.jnl", "journal:../victim", "dicmd look pa",
       "../victim"},
      {"a journal naming a name with a slash, to an import", true, "DICCIO.jnl", "journal:up/victim",
       "dicmd import '{words}'", "up/victim"},
      {"a journal naming ../victim, to zelbra", true, "DICCIO.jnl", "journal:../victim",
       "env DIC_CONSOLE=headless DIC_HEADLESS_KEYS='\\e\\e' zelbra", "../victim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home());
    fs::create_directories(home());
    if (c.dictionary_first) {
      ASSERT_EQ(import_words(), 0);
    }
    std::ofstream(victim(), std::ios::trunc) << "not to be touched\n";
    fs::permissions(victim(), fs::perms::owner_read | fs::perms::owner_write);
    const fs::path planted = home() / c.name;
    fs::remove(planted);
    const std::string kind = c.kind;
    if (kind == "link") {
      fs::create_symlink(victim(), planted);
    } else if (kind == "pipe") {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    } else {
      std::string name = kind.substr(8);
      if (name == "{victim}") name = victim_path;
      fs::create_directory_symlink(root_, home() / "up");
      std::ofstream(planted, std::ios::binary) << crafted_journal(name);
    }
    std::string command = c.command;
    if (const size_t at = command.find("{words}"); at != std::string::npos)
      command.replace(at, 7, (root_ / "words.tsv").string());
    const fs::path err = root_ / "err";
    EXPECT_NE(run(env() + " timeout 60 " + command + " >/dev/null 2>'" + err.string() + "'"), 0);
    const std::string said = read_text(err);
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(read_text(victim()), "not to be touched\n");
    if (kind != "pipe") {
      EXPECT_TRUE(fs::is_symlink(planted) || fs::is_regular_file(planted));
    }
    EXPECT_FALSE(fs::exists(home() / "AUX$$$.dtc"));
    fs::remove(home() / "up");
  }
}

}  // namespace
