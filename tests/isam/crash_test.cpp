// A writer killed outright at random moments of an insertion run: the file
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
    // How long a whole run takes here, so that the kills fall inside one.
    long whole = crash::run_duration_us(path("crash.idx"), mode, keys);
    int killed = 0;
    for (int run = 0; run < 8; ++run) {
      // The first half of a run, so that a loaded machine still kills most.
      long delay = static_cast<long>(rng() % static_cast<unsigned>(whole / 2 + 1));
      crash::Outcome o = crash::run_once(path("crash.idx"), mode, keys, delay);
      killed += o.killed;
      EXPECT_TRUE(o.opened) << mode << " run " << run;
      EXPECT_EQ(o.missing, 0) << mode << " run " << run << ": " << o.returned << " returned";
    }
    EXPECT_GT(killed, 0) << mode;
  }
}

}  // namespace
