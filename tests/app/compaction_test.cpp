// Compaction: the live records copied in record order without the free
// slots, the progress counter, the return to the screen it came from, and
// the safe replacement of the two files when the process is killed at any
// step of it (the DIC_COMPACT_KILL_AT test seam).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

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
         c.at(25, 1, std::string(80, ' '));
       }},
      {kTab + "zorro" + kReturn, [](Check& c) { c.at(11, 7, "ZORRO          "); }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 2);
  EXPECT_EQ(data_records(), without_gaps(kWithGaps));
  expect_dictionary_sound();
  for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok"}) EXPECT_FALSE(exists(name)) << name;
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
      {kEsc, nullptr},
  });
  expect_clean_run(r, 1);
  EXPECT_TRUE(data_records().empty());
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
      run_flow({{kShiftF1, nullptr}, {kEsc, nullptr}}, {}, {std::string("DIC_COMPACT_KILL_AT=") + kill.step});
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
  for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok"}) EXPECT_FALSE(exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Steps, AppInterruptedCompaction,
                         ::testing::Values(KillCase{"copy", false}, KillCase{"built", false},
                                           KillCase{"marked", true}, KillCase{"data", true},
                                           KillCase{"index", true}, KillCase{"done", true}),
                         [](const auto& info) { return std::string(info.param.step); });

TEST(AppInterruptedCompaction, AnInterruptedRecoveryIsTakenUpAgain) {
  AppDir dir;
  write_dictionary(kWithGaps);
  ASSERT_EQ(run_flow({{kShiftF1, nullptr}}, {}, {"DIC_COMPACT_KILL_AT=marked"}).exit_code, 128 + SIGKILL);
  ASSERT_EQ(run_flow({{kEsc, nullptr}}, {}, {"DIC_COMPACT_KILL_AT=data"}).exit_code, 128 + SIGKILL);
  expect_clean_run(run_flow({{kEsc, nullptr}}), 0);
  EXPECT_EQ(data_records(), without_gaps(kWithGaps));
  expect_dictionary_sound();
}

}  // namespace
