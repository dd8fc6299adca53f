// Files that programs on other machines change while this one has them
// open, on a file system whose client keeps a cache that taking a byte
// lock does not revalidate (a FUSE client such as GlusterFS's: it caches
// file lengths, attributes and contents in the kernel and in its own
// translators).  For such an open file, marked with
// file_bypass_client_cache:
//   - reads go through a second descriptor opened with O_DIRECT, through an
//     aligned buffer (4096 bytes), so that the client's cache is not asked;
//   - its length (file_length) is found by reading up to the file's end,
//     never from the cached size;
//   - each time one of its byte locks is taken, its modification time is
//     set (futimens), which makes the client fetch the file's attributes
//     from the server: a FUSE client cuts reads at the length it holds,
//     so without it the end of the file, where other machines append,
//     could read short;
//   - what was written through it is pushed to the server (fdatasync)
//     before each of its byte locks is released, and before it is closed,
//     so that the next holder of the lock reads it.
// Writes themselves go out as before, and the bytes on disk are the same.
// On other file systems (local disks; NFS and SMB, whose clients revalidate
// on locking) marking a file changes nothing.
//
// Test seam: uncached_simulate(true), or the environment variable
// DIC_TEST_BYPASS_CACHE=1 (read once, at the first mark), turns the bypass
// on for files on any file system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

// Marks the open file (see above).  Result: true when its reads and length
// now bypass the client cache, false where this file system needs no
// bypass (or the file is not open).  The mark ends when the file is closed.
bool file_bypass_client_cache(FileHandle file);

// True while the file is marked and the bypass is on.
bool file_bypasses_client_cache(FileHandle file);

// Test seam: while on, file_bypass_client_cache turns the bypass on for
// files on every file system.
void uncached_simulate(bool on);

// --- for files.cpp and byte_lock.cpp -------------------------------------

// A positioned read of a marked file, through the uncached descriptor.
long uncached_pread(FileHandle file, void* buffer, std::size_t size, std::int64_t offset);
// The length of a marked file, read from the file itself.
std::int64_t uncached_length(FileHandle file);
// After a write or a length change of a marked file: bytes up to end exist.
void uncached_written(FileHandle file, std::int64_t end);
void uncached_truncated(FileHandle file, std::int64_t length);
// After one of the file's byte locks was taken: the client learns the
// file's attributes (its length above all) from the server again.
void uncached_after_lock(FileHandle file);
// Before one of the file's byte locks is released: pushes its writes out.
void uncached_before_unlock(FileHandle file);
// Before the file is closed: pushes its writes out and ends the mark.
void uncached_forget(FileHandle file);
