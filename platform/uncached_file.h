// Files that programs on other machines change while this one has them
// open, on a file system whose client keeps a cache that taking a byte
// lock does not revalidate (a FUSE client such as GlusterFS's: it caches
// file lengths, attributes and contents in the kernel and in its own
// translators).  For such an open file, marked with
// file_bypass_client_cache (which wraps the handle's file in an
// UncachedFile, platform/file.h):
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
#include <memory>

#include "platform/file.h"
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

// A file whose reads and length go around the client's cache; writes,
// truncation and syncs go to the file it wraps.
class UncachedFile final : public FileWrapper {
 public:
  explicit UncachedFile(std::unique_ptr<File> inner);
  ~UncachedFile() override;

  // A positioned read through the uncached descriptor.
  long pread(void* buffer, std::size_t size, std::int64_t offset) override;
  // The length, read from the file itself.
  std::int64_t length() override;
  long pwrite(const void* buffer, std::size_t size, std::int64_t offset) override;
  int truncate(std::int64_t length) override;
  // Pushes its writes out and closes the uncached descriptor too.
  int close() override;
  void wrote_at_position() override { dirty_ = true; }
  // The client learns the file's attributes (its length above all) from
  // the server again.
  void lock_taken() override;
  // Pushes its writes out, for the next holder of the lock to read.
  void lock_releasing() override { push(); }

 private:
  long direct_read(std::size_t size, std::int64_t offset);
  void push();

  int direct_ = -1;            // O_DIRECT descriptor of the same file, or -1
  int read_fd_ = -1;           // the descriptor reads go through: direct, else the file's own
  bool dirty_ = false;         // written since the last push
  std::int64_t known_end_ = 0; // the length last found: where the next search starts
};
