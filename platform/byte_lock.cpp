// One-byte write locks on open file descriptions.
#include "platform/byte_lock.h"

#include "platform/file.h"

#include <fcntl.h>
#include <sys/time.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// -1: environment not read yet; 0 / 1 afterwards.
int g_refuse = -1;

// The variable is read only while g_refuse is still -1. Once byte_lock_simulate_refusal has run,
// g_refuse is 0 or 1 and the environment is not consulted any more.
bool refusing() {
  if (g_refuse < 0) {
    const char* v = std::getenv("DIC_TEST_REFUSE_LOCKS");
    g_refuse = (v != nullptr && std::strcmp(v, "1") == 0) ? 1 : 0;
  }
  return g_refuse == 1;
}

int classify(int err) {
  switch (err) {
    // A conflicting lock may be reported as either of these two, so both mean held; a bad handle
    // (EBADF) falls to the default.
    case EAGAIN:
    case EACCES:
      return kByteLockHeld;
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP:
      return kByteLockUnsupported;
    default:
      return kByteLockError;
  }
}

struct flock one_byte(short type, std::int64_t offset) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  // A length of 0 would lock from offset to the end of the file, however far it grows.
  fl.l_len = 1;
  fl.l_pid = 0;  // must be 0 for open-file-description locks
  return fl;
}

int lock_call(FileHandle file, int command, struct flock* fl) {
  // An interrupting signal must not pass for an answer, so EINTR starts the call again.
  // byte_lock_wait_for needs that EINTR and stays out of this loop.
  for (;;) {
    file_count_system_call();
    if (::fcntl(file, command, fl) == 0) return kByteLockOk;
    if (errno != EINTR) return classify(errno);
  }
}

}  // namespace

void byte_lock_simulate_refusal(bool refuse) { g_refuse = refuse ? 1 : 0; }

int byte_lock_wait(FileHandle file, std::int64_t offset) {
  if (refusing()) return kByteLockUnsupported;
  struct flock fl = one_byte(F_WRLCK, offset);
  const int r = lock_call(file, F_OFD_SETLKW, &fl);
  if (r == kByteLockOk) file_object(file).lock_taken();
  return r;
}

namespace {
// Does nothing, but has to be there: SIGALRM's default action ends the process, and an ignored
// signal would not interrupt fcntl.
void wake(int) {}
}  // namespace

int byte_lock_wait_for(FileHandle file, std::int64_t offset, long milliseconds) {
  if (refusing()) return kByteLockUnsupported;
  // A timer value of zero disarms setitimer, which would leave the wait without a limit.
  if (milliseconds <= 0) return byte_lock_try(file, offset);
  struct sigaction quiet {};
  struct sigaction previous {};
  quiet.sa_handler = wake;
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no restart: the wait ends with EINTR
  ::sigaction(SIGALRM, &quiet, &previous);
  struct itimerval timer {};
  struct itimerval previous_timer {};
  timer.it_value.tv_sec = milliseconds / 1000;
  // tv_usec has to stay below one million: 2500 ms becomes 2 s and 500000 microseconds.
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &timer, &previous_timer);
  struct flock fl = one_byte(F_WRLCK, offset);
  file_count_system_call();
  int r = ::fcntl(file, F_OFD_SETLKW, &fl) == 0 ? kByteLockOk : errno == EINTR ? kByteLockHeld : classify(errno);
  ::setitimer(ITIMER_REAL, &previous_timer, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  return r;
}

int byte_lock_try(FileHandle file, std::int64_t offset) {
  if (refusing()) return kByteLockUnsupported;
  struct flock fl = one_byte(F_WRLCK, offset);
  const int r = lock_call(file, F_OFD_SETLK, &fl);
  if (r == kByteLockOk) file_object(file).lock_taken();
  return r;
}

int byte_lock_test(FileHandle file, std::int64_t offset) {
  if (refusing()) return kByteLockUnsupported;
  struct flock fl = one_byte(F_WRLCK, offset);
  int r = lock_call(file, F_OFD_GETLK, &fl);
  if (r != kByteLockOk) return r;
  // F_OFD_GETLK rewrites fl: l_type becomes F_UNLCK when the write lock could be placed, otherwise
  // fl describes a lock in the way.
  return fl.l_type == F_UNLCK ? kByteLockOk : kByteLockHeld;
}

int byte_unlock(FileHandle file, std::int64_t offset) {
  if (refusing()) return kByteLockUnsupported;
  // What was written under the lock reaches the server before the next
  // holder can read it.
  file_object(file).lock_releasing();
  struct flock fl = one_byte(F_UNLCK, offset);
  return lock_call(file, F_OFD_SETLK, &fl);
}

bool byte_lock_held_in(const char* name, std::int64_t offset) {
  // A fresh open file owns no lock, so one that this process holds through another handle counts
  // too. Refused locks and errors give false.
  const FileHandle file = file_open(name, FileAccess::kRead);
  if (file < 0) return false;
  const bool held = byte_lock_test(file, offset) == kByteLockHeld;
  file_close(file);
  return held;
}
