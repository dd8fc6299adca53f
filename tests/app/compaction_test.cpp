// Compaction: the live records copied in record order without the free
// slots, the progress counter, the return to the screen it came from, and
// the safe replacement of the two files when the process is killed at any
// step of it (the DIC_TEST_KILL_AT test seam of the replacement).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/dictionary.h"
#include "platform/headless.h"
#include "tests/app/app_fixture.h"

using namespace keys;

namespace {

const std::vector<std::string> kWithGaps = {
    entry('E', "ARBOL", "ARBOLE"), "-" + entry('E', "BESTIA", "BESTIA"), entry('I', "CASA", "CASA"),
    entry('E', "CASA", "CASA"),    "-" + entry('I', "DIA\xA5U", "DIABLO"),  entry('E', "ZORRO", "RAPOSU"),
    "-" + entry('E', "ZZZ", "ZZZ"),
};

std::vector<std::string> without_gaps(const std::vector<std::string>& values) {
  std::vector<std::string> live;
  for (const std::string& v : values)
    if (v[0] != '-') live.push_back(v);
  return live;
}

bool exists(const char* name) { return std::filesystem::exists(name); }

TEST(AppCompaction, KeepsRecordOrderDropsFreeSlotsAndReturnsToItsScreen) {
  AppDir dir;
  write_dictionary(kWithGaps);
  const FlowResult r = run_flow({
      {kTab + "raposu" + kShiftF1 + kShiftF1 + kShiftF1, [](Check& c) {  // the open-table ring wraps
         c.at(2, 62, "Astur-Castell\xA0n ");
         c.at(6, 35, "raposu         ");
         c.at(25, 1, (" Compact\xA2se el diccionariu: 4 entraes." + std::string(80, ' ')).substr(0, 80));
       }},
      {kTab + "zorro" + kReturn, [](Check& c) { c.at(11, 7, "ZORRO          "); }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 2);
  EXPECT_EQ(data_records(), without_gaps(kWithGaps));
  expect_dictionary_sound();
  for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok", "AUX$$$.jnl"}) EXPECT_FALSE(exists(name)) << name;
}

TEST(AppCompaction, CounterShowsTheNumberOfEachRecordCopied) {
  AppDir dir;
  write_dictionary(kWithGaps);
  const FlowResult r = run_in_program([](Check& c) {
    const long flushes = headless_flushes();
    compact_dictionary();
    c.at(25, 70, "6");  // record 6 was the last one copied; three were copied
    c.equal("counter attribute", Screen::attr(25, 70), 0x47);
    // No key is read while copying: the counter must be sent to the
    // terminal by the compaction itself.
    c.equal("counter sent to the terminal", headless_flushes() > flushes, 1);
  });
  EXPECT_EQ(r.failures, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(AppCompaction, AllDeletedGivesAnEmptyTable) {
  AppDir dir;
  write_dictionary({"-" + entry('E', "CASA", "CASA"), "-" + entry('I', "CASA", "CASA")});
  const FlowResult r = run_flow({
      {kShiftF1 + "casa" + kReturn, [](Check& c) {  // not found: the translation prompt
         c.equal("cursor row", Screen::cursor_row(), 6);
         c.equal("cursor col", Screen::cursor_col(), 35);
       }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 1);
  EXPECT_TRUE(data_records().empty());
  expect_dictionary_sound();
}

// A compaction on a disk that holds the dictionary but not its copy: the
// copy fails with error 31, the dictionary stays whole, and no working file
// is left to keep the room that the next word needs.  On a small tmpfs when
// the test may mount one, else with the files the program writes held below
// the size of the copy (RLIMIT_FSIZE).
constexpr std::uintmax_t kSmallDisk = 256 * 1024;
constexpr std::uintmax_t kPage = 4096;

// 2047 records and the header slot fill the data file to a page boundary:
// one more word needs a page of its own.
std::vector<std::string> many_entries() {
  std::vector<std::string> values;
  for (int i = 0; i < 2047; ++i) {
    const std::string word = "P" + std::to_string(100000 + i);
    values.push_back(entry('E', word, word + "U"));
  }
  return values;
}

// Runs the flow with the size of the files the program writes limited to
// limit bytes (0: no limit).
FlowResult run_flow_limited(std::uintmax_t limit, const std::vector<FlowStep>& steps) {
  if (limit == 0) return run_flow(steps);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = static_cast<rlim_t>(limit);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead
  ::setrlimit(RLIMIT_FSIZE, &small);
  FlowResult r = run_flow(steps);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  return r;
}

TEST(AppCompaction, NoRoomForTheCopyEndsWithError31AndLeavesNoWorkingFiles) {
  AppDir dir(kSmallDisk);
  write_dictionary(many_entries());
  const std::vector<std::string> before = live_records();
  const std::uintmax_t dictionary_bytes =
      std::filesystem::file_size("DICCIO.dtc") + std::filesystem::file_size("DICCIO.idx");
  ASSERT_LT(dictionary_bytes, kSmallDisk);
  ASSERT_GT(2 * dictionary_bytes, kSmallDisk);
  ASSERT_EQ(std::filesystem::file_size("DICCIO.dtc") % kPage, 0u);
  const std::uintmax_t limit = dir.small_disk() ? 0 : std::filesystem::file_size("DICCIO.dtc") / 2;

  const FlowResult failed = run_flow_limited(limit, {
      {kShiftF1, [](Check& c) { c.at(25, 1, "  Error 31. Pulse una tecla para volver al sistema. "); }},
      {kEsc, nullptr},
  });
  EXPECT_EQ(failed.failures, "");
  EXPECT_EQ(failed.steps_checked, 1);
  EXPECT_EQ(failed.exit_code, 31);
  for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok", "AUX$$$.jnl"}) EXPECT_FALSE(exists(name)) << name;
  EXPECT_EQ(live_records(), before);
  expect_dictionary_sound();

  expect_clean_run(run_flow({{"nuevo" + kReturn + "nuevu" + kReturn, nullptr}, {kEsc, nullptr}}), 1);
  std::vector<std::string> after = before;  // no free slots: the data file had to grow
  after.push_back(entry('E', "NUEVO", "NUEVU"));
  after.push_back(entry('I', "NUEVU", "NUEVO"));
  EXPECT_EQ(live_records(), after);
  expect_dictionary_sound();
}

// Killed at each step, the next start finds the old dictionary or the
// compacted one, whole.
struct KillCase {
  const char* step;
  bool compacted;  // the next start finds the compacted dictionary
};

class AppInterruptedCompaction : public ::testing::TestWithParam<KillCase> {};

TEST_P(AppInterruptedCompaction, NextStartFindsOneWholeDictionary) {
  AppDir dir;
  write_dictionary(kWithGaps);
  const std::vector<std::string> before = data_records();
  const KillCase kill = GetParam();
  const FlowResult killed =
      run_flow({{kShiftF1, nullptr}, {kEsc, nullptr}}, {}, {std::string("DIC_TEST_KILL_AT=") + kill.step});
  ASSERT_EQ(killed.exit_code, 128 + SIGKILL) << "the seam did not fire at " << kill.step;

  expect_clean_run(run_flow({{kEsc, nullptr}}), 0);  // the next start
  EXPECT_EQ(data_records(), kill.compacted ? without_gaps(kWithGaps) : before);
  EXPECT_EQ(live_records(), without_gaps(kWithGaps));
  expect_dictionary_sound();
  EXPECT_FALSE(exists("AUX$$$.ok"));

  // A later compaction runs as usual.
  expect_clean_run(run_flow({{kShiftF1, nullptr}, {kEsc, nullptr}}), 1);
  EXPECT_EQ(data_records(), without_gaps(kWithGaps));
  expect_dictionary_sound();
  for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok", "AUX$$$.jnl"}) EXPECT_FALSE(exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Steps, AppInterruptedCompaction,
                         ::testing::Values(KillCase{"copy", false}, KillCase{"built", false},
                                           KillCase{"marked", true}, KillCase{"data", true},
                                           KillCase{"index", true}, KillCase{"done", true}),
                         [](const auto& info) { return std::string(info.param.step); });

TEST(AppInterruptedCompaction, AnInterruptedRecoveryIsTakenUpAgain) {
  AppDir dir;
  write_dictionary(kWithGaps);
  ASSERT_EQ(run_flow({{kShiftF1, nullptr}}, {}, {"DIC_TEST_KILL_AT=marked"}).exit_code, 128 + SIGKILL);
  ASSERT_EQ(run_flow({{kEsc, nullptr}}, {}, {"DIC_TEST_KILL_AT=data"}).exit_code, 128 + SIGKILL);
  expect_clean_run(run_flow({{kEsc, nullptr}}), 0);
  EXPECT_EQ(data_records(), without_gaps(kWithGaps));
  expect_dictionary_sound();
}

// zelbra and the shell commands replace the dictionary by one protocol: a
// replacement that one of them left at any step is what the other one finds,
// and the other's next writing use finishes it.
struct CrossCase {
  const char* step;
  bool marked;    // the kill leaves the marker
  bool replaced;  // the new dictionary stands (after a roll-forward)
};

class InterruptedReplacementBetweenPrograms : public ::testing::TestWithParam<CrossCase> {};

// dicmd in the current directory, as the user runs it; 128 + the signal
// that ended it.
int dicmd(const std::string& arguments, const std::string& env = "") {
  const std::string command = "env DIC_HOME=. " + env + " " + std::string(DIC_BIN_DIR) + "/dicmd " + arguments +
                              " >/dev/null 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  // A shell that waited for the program says 128 + its signal itself.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::vector<std::string> sorted(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  return values;
}

const std::vector<std::string> kImported = {entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO")};

std::vector<std::string> with_imported(std::vector<std::string> values) {
  values.insert(values.end(), kImported.begin(), kImported.end());
  return sorted(values);
}

TEST_P(InterruptedReplacementBetweenPrograms, ACompactionLeftByZelbraIsFinishedByDicmd) {
  AppDir dir;
  write_dictionary(kWithGaps);
  const CrossCase kill = GetParam();
  ASSERT_EQ(run_flow({{kShiftF1, nullptr}}, {}, {std::string("DIC_TEST_KILL_AT=") + kill.step}).exit_code,
            128 + SIGKILL);
  EXPECT_EQ(exists("AUX$$$.ok"), kill.marked);
  std::ofstream("pairs.tsv") << "perro\tperru\n";
  ASSERT_EQ(dicmd("import pairs.tsv"), 0);
  EXPECT_EQ(sorted(live_records()), with_imported(without_gaps(kWithGaps)));
  const std::vector<std::string> records = data_records();
  const std::vector<std::string> compacted = without_gaps(kWithGaps);
  ASSERT_GE(records.size(), compacted.size());
  // The compacted files with the pair after them, or the old ones with the
  // pair in their free slots.
  EXPECT_EQ(std::equal(compacted.begin(), compacted.end(), records.begin()), kill.replaced);
  expect_dictionary_sound();
  for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok", "AUX$$$.jnl"}) EXPECT_FALSE(exists(name)) << name;
}

TEST_P(InterruptedReplacementBetweenPrograms, AnImportLeftByDicmdIsFinishedByZelbra) {
  AppDir dir;
  write_dictionary(kWithGaps);
  const CrossCase kill = GetParam();
  std::ofstream("pairs.tsv") << "perro\tperru\n";
  ASSERT_EQ(dicmd("import pairs.tsv", std::string("DIC_TEST_KILL_AT=") + kill.step), 128 + SIGKILL);
  EXPECT_EQ(exists("AUX$$$.ok"), kill.marked);
  expect_clean_run(run_flow({{kEsc, nullptr}}), 0);  // the next start
  EXPECT_EQ(sorted(live_records()),
            kill.replaced ? with_imported(without_gaps(kWithGaps)) : sorted(without_gaps(kWithGaps)));
  expect_dictionary_sound();
  EXPECT_FALSE(exists("AUX$$$.ok"));
  if (kill.replaced) {
    EXPECT_FALSE(exists("AUX$$$.dtc"));
    EXPECT_FALSE(exists("AUX$$$.idx"));
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedReplacementBetweenPrograms,
                         ::testing::Values(CrossCase{"copy", false, false}, CrossCase{"built", false, false},
                                           CrossCase{"marked", true, true}, CrossCase{"data", true, true},
                                           CrossCase{"index", true, true}, CrossCase{"done", false, true}),
                         [](const auto& info) { return std::string(info.param.step); });

}  // namespace
