// Byte-range locks between programs, the file-sharing support of DOS on
// Linux: open-file-description locks (F_OFD_*), each a write lock of one
// byte at an offset. Like the DOS ones they belong to one open file and
// exclude every other open file of the same file, in this process or any
// other, and hold across machines on NFS and SMB mounts. A lock goes away
// when its open file is closed, or when its process ends in any way.
//
// A file system that refuses locks (ENOLCK, EINVAL, EOPNOTSUPP) reports
// kByteLockUnsupported: the "file-sharing support not loaded" case.
//
// Test seam: byte_lock_simulate_refusal(true), or the environment variable
// DIC_TEST_REFUSE_LOCKS=1 (read once, at the first lock call), makes every
// lock call answer kByteLockUnsupported, as on a file system without locks.
#pragma once

#include <cstdint>

#include "platform/files.h"

inline constexpr int kByteLockOk = 0;           // granted / released / free
inline constexpr int kByteLockHeld = -1;        // another open file holds it
inline constexpr int kByteLockUnsupported = -2; // file system refuses locks
inline constexpr int kByteLockError = -3;       // any other failure (bad handle ...)

// Locks the byte at offset, waiting as long as another open file holds it.
int byte_lock_wait(FileHandle file, std::int64_t offset);

// One attempt: kByteLockOk granted, kByteLockHeld refused.
int byte_lock_try(FileHandle file, std::int64_t offset);

// Waits for the lock as byte_lock_wait does (in the system's queue of
// waiters, so that programs that take it over and over cannot starve this
// one), for at most milliseconds; kByteLockHeld when that time passed.
// Uses SIGALRM and the real-time interval timer for the length of the wait.
int byte_lock_wait_for(FileHandle file, std::int64_t offset, long milliseconds);

// Asks whether another open file holds the byte, without taking it and
// without disturbing a lock this open file holds: kByteLockOk free,
// kByteLockHeld held by another.
int byte_lock_test(FileHandle file, std::int64_t offset);

// byte_lock_test on a file opened for the question: true when some open
// file holds that byte of the named file; false too when it cannot be opened.
bool byte_lock_held_in(const char* name, std::int64_t offset);

// Releases this open file's lock on the byte (releasing a byte not locked
// is no error).
int byte_unlock(FileHandle file, std::int64_t offset);

// Test seam: while on, every call above answers kByteLockUnsupported.
void byte_lock_simulate_refusal(bool refuse);
