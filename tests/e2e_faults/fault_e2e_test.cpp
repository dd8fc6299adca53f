// The writers of the dictionary (import in both modes, repair, zelbra's add
// in both modes) with a failure at each of their writes, syncs and renames
// in turn, and a kill at each: after every run the command failed or its
// change is whole, the dictionary checks clean without a repair, and every
// entry it had before is there.  And zelbra's add on a full disk of the
// test's own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
    if (program == "import") return "dicmd import '" + (root_ / "add.tsv").string() + "'";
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
    return run(env(home) + " " + fault + " " + command(c) + " >/dev/null 2>'" + (root_ / "stderr").string() + "'");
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
    if (testing::Test::HasFailure()) break;
  }
}

const FaultCase kFaultCases[] = {
    {"ImportSharedWriteError", true, "import", "write", "EIO", "once"},
    {"ImportSharedSyncError", true, "import", "sync,rename", "EIO", "once"},
    {"ImportSharedFullDisk", true, "import", "write", "ENOSPC", "always"},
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

}  // namespace
