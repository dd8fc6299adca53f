// Bounded waits on a condition, for tests that wait for another thread or
// process to reach a point: a text written, a lock waited for, a process
// ended.  A test waits for what it means, never for a fixed time.
//
// Contract:
//   - wait_until(done, timeout, longest) calls done() at once and then again
//     every few milliseconds (1 ms at first, doubling up to longest, 20 ms by
//     default) until it answers true, and answers true then; false once
//     timeout has passed without.  The caller asserts on the answer, so that
//     a wait never hangs a test.
//   - kPatience is the usual bound: long enough for a loaded machine and the
//     sanitizer build, and only ever reached when the test fails.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_wait {

inline constexpr std::chrono::milliseconds kPatience{30000};

template <typename Condition>
bool wait_until(Condition done, std::chrono::milliseconds timeout = kPatience,
                std::chrono::milliseconds longest = std::chrono::milliseconds{20}) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, longest);
  }
}

}  // namespace test_wait
