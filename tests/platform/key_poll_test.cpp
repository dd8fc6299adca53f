// Key waits on standard input that is a pipe: bytes arrive as keys, Esc
// alone is told from a sequence, and the end of the input is reported
// (also when the writer has gone, which poll shows as a hang-up alone).
#include "platform/key_poll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Runs the key waits in a child whose standard input is a pipe holding
// `bytes`, the writing end closed; exits 0 when `expected` came back.
void expect_keys(const std::string& bytes, std::initializer_list<int> expected) {
  EXPECT_EXIT(
      {
        int p[2];
        if (::pipe(p) != 0) std::_Exit(10);
        if (::write(p[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::_Exit(11);
        ::close(p[1]);
        ::dup2(p[0], STDIN_FILENO);
        int i = 0;
        for (int want : expected) {
          const int got = key_poll_within(2000);
          if (got != want) std::_Exit(20 + i);
          ++i;
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KeyPoll, PipedKeysThenTheEnd) {
  expect_keys("a\x1b", {'a', kKeyPollEscape, kKeyPollEnd, kKeyPollEnd});
  expect_keys("\x1b[A", {kKeyPollOther, kKeyPollEnd});
  expect_keys("\xc3\xb1" "b", {kKeyPollOther, 'b', kKeyPollEnd});
  expect_keys("", {kKeyPollEnd});
  // A sequence the key table does not know is one key press all the same.
  expect_keys("\x1b[99~q", {kKeyPollOther, 'q', kKeyPollEnd});
}

}  // namespace
