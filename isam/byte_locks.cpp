// The engine's byte-lock service, on the platform's one-byte locks. The
// table layer uses it on its data files too.
#include <chrono>
#include <thread>

#include "isam/isam.h"
#include "platform/byte_lock.h"

namespace {

LockWaitHook g_wait_hook{};

// A lock held only for one operation of another program (the header lock of
// a shared file) is waited out quietly; the hook, which tells the user, is
// for a program that keeps the file.
constexpr auto kQuietWait = std::chrono::milliseconds(100);
constexpr auto kQuietPoll = std::chrono::milliseconds(5);
constexpr auto kHookPoll = std::chrono::milliseconds(80);

std::int16_t wait_with_hook(FileHandle file, std::int16_t offset) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  bool hook_called = false;
  std::int16_t result = kIdxNotFound;
  for (;;) {
    const int r = byte_lock_try(file, offset);
    if (r == kByteLockOk) {
      result = kIdxOk;
      break;
    }
    if (r != kByteLockHeld) break;  // no locks to be had at all
    if (Clock::now() - start < kQuietWait) {
      std::this_thread::sleep_for(kQuietPoll);
      continue;
    }
    hook_called = true;
    if (!g_wait_hook.still_waiting()) break;
    std::this_thread::sleep_for(kHookPoll);
  }
  if (hook_called && g_wait_hook.wait_over != nullptr) g_wait_hook.wait_over();
  return result;
}

}  // namespace

void lock_byte_set_wait_hook(LockWaitHook hook) { g_wait_hook = hook; }

std::int16_t lock_byte_wait(FileHandle file, std::int16_t offset) {
  if (g_wait_hook.still_waiting != nullptr) return wait_with_hook(file, offset);
  // A file system without locks would make a retry loop spin for ever: the
  // wait gives up with the refusal instead.
  return byte_lock_wait(file, offset) == kByteLockOk ? kIdxOk : kIdxNotFound;
}

std::int16_t lock_byte_try(FileHandle file, std::int16_t offset) {
  return byte_lock_try(file, offset) == kByteLockOk ? kIdxOk : kIdxNotFound;
}

std::int16_t lock_byte_test(FileHandle file, std::int16_t offset) {
  return byte_lock_test(file, offset) == kByteLockOk ? kIdxOk : kIdxNotFound;
}

std::int16_t unlock_byte(FileHandle file, std::int16_t offset) {
  return byte_unlock(file, offset) == kByteLockOk ? kIdxOk : kIdxNotFound;
}
