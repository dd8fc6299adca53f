// The lock file of the programs that make a dictionary where there is none.
#include "dictionary/writer_lock.h"

#include "dictionary/dictionary_files.h"
#include "platform/byte_lock.h"

WriterLockTry writer_lock_try(WriterLock* lock, int* error) {
  if (lock->held) return WriterLockTry::kHeld;
  if (lock->file < 0) {
    FileHandle file = file_open(kWriterLockFile, FileAccess::kReadWrite);
    if (file == kFileNotFound) file = file_create_new(kWriterLockFile);
    if (file == -EEXIST) return WriterLockTry::kBusy;  // another program made it just now: the next try opens it
    if (file < 0) {
      *error = file;
      return WriterLockTry::kFailed;
    }
    lock->file = file;
  }
  const int r = byte_lock_try(lock->file, 0);
  if (r == kByteLockUnsupported) return WriterLockTry::kUnsupported;
  if (r != kByteLockOk) return WriterLockTry::kBusy;
  if (!file_still_named(lock->file, kWriterLockFile)) {
    // Its holder deleted it on its way out: the next try makes or opens the
    // one under the name now.
    file_close(lock->file);
    lock->file = -1;
    return WriterLockTry::kBusy;
  }
  lock->held = true;
  return WriterLockTry::kHeld;
}

void writer_lock_drop(WriterLock* lock) {
  if (lock->file < 0) return;
  // Only a file this program holds: a file it waited on is another's.
  if (lock->held && file_still_named(lock->file, kWriterLockFile)) file_delete(kWriterLockFile);
  file_close(lock->file);
  lock->file = -1;
  lock->held = false;
}

bool writer_lock_held_by_any() { return byte_lock_held_in(kWriterLockFile, 0); }
