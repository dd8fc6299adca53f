// The engine's byte-lock service, on the platform's one-byte locks. The
// table layer uses it on its data files too.
#include "isam/isam.h"
#include "platform/byte_lock.h"

std::int16_t lock_byte_wait(FileHandle file, std::int16_t offset) {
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
