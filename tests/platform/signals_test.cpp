// SIGINT with and without the user break connected; the ending signals.
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(Signals, ConnectedBreakOnlySetsTheFlag) {
  signals_install();
  break_connect(true);
  EXPECT_FALSE(break_take());
  std::raise(SIGINT);
  EXPECT_TRUE(break_take());
  EXPECT_FALSE(break_take());  // taking clears it
  break_connect(false);
}

TEST(Signals, UnconnectedBreakAndTermEndTheProgramAfterRestoringTheTerminal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          signals_install();
          break_connect(false);
          signals_set_terminal_restore([] { fputs("restored", stderr); });
          std::raise(sig);
        },
        ::testing::KilledBySignal(sig), "restored");
  }
}

}  // namespace
