// The waiting hook of lock_byte_wait: called while another open file holds
// the byte, giving up when it says so, told once when the wait is over, and
// kept out of waits that find the byte free.
#include "isam_fixture.h"
#include "platform/files.h"

namespace {

// What the hook does, and what it saw. Global: the hook is a plain function.
struct HookScript {
  int give_up_at = 0;  // the call that answers false (0: never)
  int release_at = 0;  // the call at which the holder lets go (0: never)
  FileHandle holder = -1;
  int calls = 0;
  int overs = 0;
};
HookScript g_script;

bool still_waiting() {
  ++g_script.calls;
  if (g_script.calls == g_script.release_at) unlock_byte(g_script.holder, 0);
  return g_script.calls != g_script.give_up_at;
}
void wait_over() { ++g_script.overs; }

class LockWaitTest : public IsamTest {
 protected:
  void SetUp() override {
    IsamTest::SetUp();
    file_ = path("w.idx");
    IndexHandle h{};
    ASSERT_EQ(idx_create(&h, file_.c_str(), 'E'), kIdxOk);
    ASSERT_EQ(idx_close(&h), kIdxOk);
    holder_ = file_open(file_.c_str(), FileAccess::kReadWrite);
    waiter_ = file_open(file_.c_str(), FileAccess::kReadWrite);
    ASSERT_GE(holder_, 0);
    ASSERT_GE(waiter_, 0);
    lock_byte_set_wait_hook({still_waiting, wait_over});
  }
  void TearDown() override {
    lock_byte_set_wait_hook({nullptr, nullptr});
    file_close(holder_);
    file_close(waiter_);
    IsamTest::TearDown();
  }
  void script(int give_up_at, int release_at) {
    g_script = HookScript{give_up_at, release_at, holder_};
  }
  std::string file_;
  FileHandle holder_ = -1, waiter_ = -1;
};

TEST_F(LockWaitTest, TheHookDecidesHowLongAHeldByteIsWaitedFor) {
  const struct {
    const char* name;
    bool held;
    int give_up_at, release_at;
    std::int16_t result;
    int calls, overs;
    bool waiter_holds;
  } cases[] = {
      {"free at once: no hook", false, 0, 0, kIdxOk, 0, 0, true},
      {"comes free while waiting", true, 0, 3, kIdxOk, 3, 1, true},
      {"the hook gives up", true, 2, 0, kIdxNotFound, 2, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.give_up_at, c.release_at);
    if (c.held) {
      ASSERT_EQ(lock_byte_try(holder_, 0), kIdxOk);
    }
    EXPECT_EQ(lock_byte_wait(waiter_, 0), c.result);
    EXPECT_EQ(g_script.calls, c.calls);
    EXPECT_EQ(g_script.overs, c.overs);
    EXPECT_EQ(lock_byte_test(holder_, 0) != kIdxOk, c.waiter_holds);
    unlock_byte(holder_, 0);
    unlock_byte(waiter_, 0);
  }
}

TEST_F(LockWaitTest, AnExclusiveOpenGivenUpLeavesNothingOpen) {
  script(1, 0);
  ASSERT_EQ(lock_byte_try(holder_, 0), kIdxOk);
  IndexHandle h{};
  EXPECT_EQ(idx_open(&h, file_.c_str(), 'E'), kIdxNotFound);
  EXPECT_NE(h.state, 'O');
  EXPECT_EQ(g_script.overs, 1);
  // Once free, the same handle opens.
  unlock_byte(holder_, 0);
  script(0, 0);
  ASSERT_EQ(idx_open(&h, file_.c_str(), 'E'), kIdxOk);
  EXPECT_EQ(g_script.calls, 0);
  EXPECT_EQ(idx_close(&h), kIdxOk);
}

}  // namespace
