// Several programs on one index file: shared openers between processes,
// exclusive openers waiting for each other, lock slots, and what a program
// killed outright leaves behind.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "isam_fixture.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "tests/support/lock_waiters.h"
#include "tests/support/wait_until.h"

namespace {

// A forked child shares the parent's open files, and with them the parent's
// byte locks: it closes them first, as a program of its own would not have
// them (the engine's files are close-on-exec).
void close_inherited(int keep) {
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep) close(fd);
}

class SharedTest : public IsamTest {
 protected:
  void SetUp() override {
    IsamTest::SetUp();
    file_ = path("s.idx");
    IndexHandle h{};
    ASSERT_EQ(idx_create(&h, file_.c_str(), 'S'), kIdxOk);
    ASSERT_EQ(idx_close(&h), kIdxOk);
  }
  // Runs body in a child process; its exit status is 0 when body returned 0.
  template <typename F>
  pid_t spawn(F body) {
    pid_t pid = fork();
    if (pid == 0) {
      close_inherited(-1);
      _exit(body());
    }
    return pid;
  }
  // The child's exit status; a child still running after two minutes (a
  // wait that never ends) is killed and answers 200.
  static int wait_status(pid_t pid) {
    int s = 0;
    if (!test_wait::wait_until([&] { return waitpid(pid, &s, WNOHANG) != 0; },
                               std::chrono::milliseconds(kPatienceMs))) {
      kill(pid, SIGKILL);
      waitpid(pid, &s, 0);
      return 200;
    }
    return WIFEXITED(s) ? WEXITSTATUS(s) : 100 + (WIFSIGNALED(s) ? WTERMSIG(s) : 0);
  }
  // The child has come to a lock of the file held here and waits for it,
  // not having finished: it did not get past the lock.
  bool waits_for_the_lock(pid_t pid) const {
    const bool blocked = test_wait::wait_until([&] { return test_wait::lock_waited_for(file_); },
                                               std::chrono::milliseconds(kPatienceMs));
    int s;
    return blocked && waitpid(pid, &s, WNOHANG) == 0;
  }
  static constexpr int kPatienceMs = 120000;
  std::string file_;
};

TEST_F(SharedTest, ProcessesInsertingTogetherLoseNothing) {
  const int kPerProcess = 1500;
  std::vector<pid_t> kids;
  for (int w = 0; w < 3; ++w) {
    kids.push_back(spawn([&, w] {
      IndexHandle h{};
      if (idx_open(&h, file_.c_str(), 'S') != kIdxOk) return 1;
      char key[32];
      for (int i = 0; i < kPerProcess; ++i) {
        // Interleaved keys, so that the processes split the same nodes.
        std::snprintf(key, sizeof key, "W%05d-%d", i, w);
        if (idx_insert(&h, 1 + i % 2, key, i, nullptr, 0) != kIdxOk) return 2;
        if (i % 97 == 0 && idx_find(&h, 1 + i % 2, key, 0, nullptr, 0) < 0) return 3;
      }
      return idx_close(&h) == kIdxOk ? 0 : 4;
    }));
  }
  for (pid_t k : kids) EXPECT_EQ(wait_status(k), 0);
  EXPECT_TRUE(clean(file_)) << check_text(file_);
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, file_.c_str(), 'E'), kIdxOk);
  int n = 0;
  for (int index = 1; index <= 2; ++index)
    for (std::int16_t r = idx_first(&h, index, nullptr, 0); r == kIdxOk; r = idx_next(&h, index, nullptr, 0)) ++n;
  EXPECT_EQ(n, 3 * kPerProcess);
  EXPECT_EQ(idx_close(&h), kIdxOk);
}

TEST_F(SharedTest, AnOpenerSeesAnotherProgramsChange) {
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, file_.c_str(), 'S'), kIdxOk);
  ASSERT_EQ(idx_insert(&h, 1, "A", 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_find(&h, 1, "B", 0, nullptr, 0), kIdxNotFound);  // root now cached here
  std::int32_t seen = h.change_counter_seen;
  pid_t k = spawn([&] {
    IndexHandle o{};
    if (idx_open(&o, file_.c_str(), 'S') != kIdxOk) return 1;
    if (idx_insert(&o, 1, "B", 2, nullptr, 0) != kIdxOk) return 2;
    return idx_close(&o) == kIdxOk ? 0 : 3;
  });
  ASSERT_EQ(wait_status(k), 0);
  ASSERT_EQ(idx_find(&h, 1, "B", 0, nullptr, 0), kIdxGreaterRecord);
  EXPECT_EQ(h.record_number, 2);
  EXPECT_GT(h.change_counter_seen, seen);
  EXPECT_EQ(idx_close(&h), kIdxOk);
}

// With the whole tree in this program's cache, another program changes one
// leaf below the root: the moved change counter drops every cached node.
TEST_F(SharedTest, AChangeBelowTheRootDropsTheWholeCachedTree) {
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, file_.c_str(), 'S'), kIdxOk);
  char key[16];
  for (int i = 0; i < 600; ++i) {
    std::snprintf(key, sizeof key, "K%04d", i);
    ASSERT_EQ(idx_insert(&h, 1, key, i, nullptr, 0), kIdxOk);
  }
  ASSERT_GT(h.height, 1);
  int n = 0;
  for (std::int16_t r = idx_first(&h, 1, nullptr, 0); r == kIdxOk; r = idx_next(&h, 1, nullptr, 0)) ++n;
  ASSERT_EQ(n, 600);
  pid_t k = spawn([&] {
    IndexHandle o{};
    if (idx_open(&o, file_.c_str(), 'S') != kIdxOk) return 1;
    if (idx_delete(&o, 1, "K0300", 300) != kIdxOk) return 2;
    if (idx_insert(&o, 1, "K0300X", 1, nullptr, 0) != kIdxOk) return 3;
    return idx_close(&o) == kIdxOk ? 0 : 4;
  });
  ASSERT_EQ(wait_status(k), 0);
  ASSERT_EQ(idx_find(&h, 1, "K0300", 300, nullptr, 0), kIdxGreaterKey);
  EXPECT_STREQ(h.key, "K0300X");
  ASSERT_EQ(idx_next(&h, 1, nullptr, 0), kIdxOk);
  EXPECT_STREQ(h.key, "K0301");
  EXPECT_EQ(idx_close(&h), kIdxOk);
}

TEST_F(SharedTest, ASecondExclusiveOpenerWaitsForTheFirst) {
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, file_.c_str(), 'E'), kIdxOk);
  ASSERT_EQ(idx_insert(&h, 1, "FIRST", 1, nullptr, 0), kIdxOk);
  pid_t k = spawn([&] {
    IndexHandle o{};
    if (idx_open(&o, file_.c_str(), 'E') != kIdxOk) return 1;
    // The first opener's entry is there once this one gets in.
    int r = idx_find(&o, 1, "FIRST", 1, nullptr, 0) == kIdxOk ? 0 : 2;
    idx_close(&o);
    return r;
  });
  EXPECT_TRUE(waits_for_the_lock(k));
  ASSERT_EQ(idx_close(&h), kIdxOk);
  EXPECT_EQ(wait_status(k), 0);
}

TEST_F(SharedTest, ASharedOpenWaitsWhileTheHeaderLockIsHeld) {
  FileHandle f = file_open(file_.c_str(), FileAccess::kReadWrite);
  ASSERT_GE(f, 0);
  ASSERT_EQ(byte_lock_try(f, 1), kByteLockOk);
  pid_t k = spawn([&] {
    IndexHandle o{};
    if (idx_open(&o, file_.c_str(), 'S') != kIdxOk) return 1;
    return idx_close(&o) == kIdxOk ? 0 : 2;
  });
  EXPECT_TRUE(waits_for_the_lock(k));
  ASSERT_EQ(byte_unlock(f, 1), kByteLockOk);
  EXPECT_EQ(wait_status(k), 0);
  file_close(f);
}

// A program that had the file alone renames a new index over it while a
// shared open waits for its header lock: the open that got the lock on the
// old file opens the new one under the name instead.
TEST_F(SharedTest, ASharedOpenThatWaitedOpensTheFileRenamedOverIt) {
  const std::string fresh = path("new.idx");
  {
    IndexHandle n{};
    ASSERT_EQ(idx_create(&n, fresh.c_str(), 'E'), kIdxOk);
    ASSERT_EQ(idx_insert(&n, 1, "NEW", 7, nullptr, 0), kIdxOk);
    ASSERT_EQ(idx_close(&n), kIdxOk);
  }
  FileHandle f = file_open(file_.c_str(), FileAccess::kReadWrite);
  ASSERT_GE(f, 0);
  ASSERT_EQ(byte_lock_try(f, 1), kByteLockOk);
  pid_t k = spawn([&] {
    IndexHandle o{};
    if (idx_open(&o, file_.c_str(), 'S') != kIdxOk) return 1;
    const bool sees_new = idx_find(&o, 1, "NEW", 0, nullptr, 0) == kIdxGreaterRecord && o.record_number == 7;
    if (idx_close(&o) != kIdxOk) return 2;
    return sees_new ? 0 : 3;
  });
  EXPECT_TRUE(waits_for_the_lock(k));
  ASSERT_EQ(file_rename(fresh.c_str(), file_.c_str()), 0);
  ASSERT_EQ(byte_unlock(f, 1), kByteLockOk);
  EXPECT_EQ(wait_status(k), 0);
  file_close(f);
}

// Reads the slot a locker child reports, waiting at most two minutes.
bool read_slot(int fd, std::int16_t* slot) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 120000) != 1) return false;
  return read(fd, slot, sizeof *slot) == static_cast<ssize_t>(sizeof *slot);
}

// A child that opens the file shared, locks the record of "K5" and then
// waits to be killed. It reports its slot through the pipe.
pid_t locker(const std::string& file, int pipe_out) {
  pid_t pid = fork();
  if (pid == 0) {
    close_inherited(pipe_out);
    IndexHandle o{};
    std::int16_t slot = -1;
    if (idx_open(&o, file.c_str(), 'S') == kIdxOk && idx_find(&o, 1, "K5", 5, nullptr, 0) == kIdxOk &&
        record_lock_take(&o, 1) == kIdxOk)
      slot = o.lock_slot;
    if (write(pipe_out, &slot, sizeof slot) != sizeof slot) _exit(1);
    pause();
    _exit(0);
  }
  return pid;
}

TEST_F(SharedTest, AKilledProgramLeavesAFreeSlotAndStaleLocks) {
  {
    IndexHandle h{};
    ASSERT_EQ(idx_open(&h, file_.c_str(), 'E'), kIdxOk);
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(idx_insert(&h, 1, ("K" + std::to_string(i)).c_str(), i, nullptr, 0), kIdxOk);
    ASSERT_EQ(idx_close(&h), kIdxOk);
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, file_.c_str(), 'S'), kIdxOk);
  EXPECT_EQ(h.lock_slot, 0);
  // Slot 1 is killed while it holds a lock; the survivor meets the stale lock.
  pid_t k = locker(file_, fds[1]);
  std::int16_t slot;
  bool reported = read_slot(fds[0], &slot);
  if (!reported) {  // a locker that never reports is not left behind
    kill(k, SIGKILL);
    wait_status(k);
  }
  ASSERT_TRUE(reported);
  ASSERT_EQ(slot, 1);
  ASSERT_EQ(idx_find(&h, 1, "K5", 5, nullptr, 0), kIdxOk);
  EXPECT_EQ(record_lock_test(&h, 1), kIdxLockedByOther);
  EXPECT_EQ(idx_delete(&h, 1, "K5", 5), kIdxLockedByOther);
  kill(k, SIGKILL);
  EXPECT_EQ(wait_status(k), 100 + SIGKILL);
  ASSERT_EQ(idx_find(&h, 1, "K5", 5, nullptr, 0), kIdxOk);
  EXPECT_EQ(record_lock_test(&h, 1), kIdxNotLocked);  // stale: removed
  EXPECT_EQ(idx_first(&h, kIdxLockIndex, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_delete(&h, 1, "K5", 5), kIdxOk);
  // Slot 1 again, killed; the next opener of slot 1 clears its locks at open.
  ASSERT_EQ(idx_insert(&h, 1, "K5", 5, nullptr, 0), kIdxOk);
  k = locker(file_, fds[1]);
  reported = read_slot(fds[0], &slot);
  if (!reported) {
    kill(k, SIGKILL);
    wait_status(k);
  }
  ASSERT_TRUE(reported);
  ASSERT_EQ(slot, 1);
  kill(k, SIGKILL);
  wait_status(k);
  ASSERT_EQ(idx_first(&h, kIdxLockIndex, nullptr, 0), kIdxOk);  // still there
  IndexHandle n{};
  ASSERT_EQ(idx_open(&n, file_.c_str(), 'S'), kIdxOk);
  EXPECT_EQ(n.lock_slot, 1);
  EXPECT_EQ(idx_first(&n, kIdxLockIndex, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_close(&n), kIdxOk);
  EXPECT_EQ(idx_close(&h), kIdxOk);
  close(fds[0]);
  close(fds[1]);
  EXPECT_TRUE(clean(file_)) << check_text(file_);
}

TEST_F(SharedTest, WithoutLockSupportExclusiveOpensFailAndSharedOnesRunAlone) {
  byte_lock_simulate_refusal(true);
  IndexHandle h{};
  EXPECT_EQ(idx_open(&h, file_.c_str(), 'E'), kIdxNotFound);
  EXPECT_EQ(idx_create(&h, path("new.idx").c_str(), 'E'), kIdxNotFound);
  EXPECT_FALSE(file_exists(path("new.idx").c_str()));
  // A shared open that cannot take the header lock carries on alone.
  ASSERT_EQ(idx_open(&h, file_.c_str(), 'S'), kIdxOk);
  EXPECT_EQ(h.mode, 'E');
  EXPECT_EQ(idx_insert(&h, 1, "A", 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_close(&h), kIdxOk);
  byte_lock_simulate_refusal(false);
}

}  // namespace
