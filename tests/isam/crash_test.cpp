// A writer killed outright at random points of an insertion run: the file
// must open, and hold every entry whose insertion had returned. A split cut
// short may leave a link that the checker reports (the engine reads past
// it), so how often a file checks clean is measured, not asserted, by
// bench/isam/crash_measure.
#include <random>

#include "crash_run.h"
#include "isam_fixture.h"

namespace {

class CrashTest : public IsamTest {};

TEST_F(CrashTest, KilledWritersLoseNoReturnedInsertion) {
  const std::vector<std::string> keys = crash::dictionary_keys(5000, 7);
  std::mt19937 rng(11);
  for (char mode : {'E', 'S'}) {
    for (int run = 0; run < 8; ++run) {
      // The kill follows a chosen number of returned insertions, in the
      // first half of the run, and lands wherever the writer has got to by
      // then; a writer that gets through every key waits to be killed.
      crash::KillAt at;
      at.after_returned = static_cast<int>(rng() % (keys.size() / 2));
      crash::Outcome o = crash::run_until(path("crash.idx"), mode, keys, at);
      EXPECT_TRUE(o.killed) << mode << " run " << run << ": the writer ended by itself";
      EXPECT_GE(o.returned, at.after_returned) << mode << " run " << run;
      EXPECT_TRUE(o.opened) << mode << " run " << run;
      EXPECT_EQ(o.missing, 0) << mode << " run " << run << ": " << o.returned << " returned";
    }
  }
}

}  // namespace
