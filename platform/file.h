// An open file as one object: the few operations that the file layer
// (platform/files.h) asks of every kind of file, whatever lies under it.
//
//   PosixFile    (platform/posix_file.h)    a regular file of the system
//   UncachedFile (platform/uncached_file.h) wraps a file on a FUSE client:
//                reads and its length go around the client's cache
//   HeldFile     (platform/held_file.h)     wraps a file taken into an open
//                change: writes are held in pages until the commit
//
// A wrapper owns the file it wraps (FileWrapper::inner) and hands every
// operation it does not change down to it, so the commit of a change
// writes through the file under its held pages, and a read of a marked
// file under a change still goes around the client's cache.
//
// Results are those of platform/files.h: a value >= 0 is success, a
// negative one minus the system's error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class File {
 public:
  virtual ~File() = default;

  // The system's descriptor of the file (for byte locks and position I/O).
  virtual int descriptor() const = 0;
  // The whole of size bytes at offset; fewer only at the end of the file.
  virtual long pread(void* buffer, std::size_t size, std::int64_t offset) = 0;
  // size bytes at offset; fewer when the device is full.
  virtual long pwrite(const void* buffer, std::size_t size, std::int64_t offset) = 0;
  virtual std::int64_t length() = 0;
  // Cuts or zero-extends the file to length.
  virtual int truncate(std::int64_t length) = 0;
  // Makes what was written durable (its data, not every attribute).
  virtual int sync() = 0;
  // Closes the descriptor; the object is spent afterwards.
  virtual int close() = 0;

  // Events of the handle that a wrapper may need to know of: bytes were
  // written at the file position (up to an end unknown here), a byte lock
  // was taken, one is about to be released.
  virtual void wrote_at_position() {}
  virtual void lock_taken() {}
  virtual void lock_releasing() {}
};

// A file that wraps another: each operation goes to the inner file unless
// the wrapper changes it.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  int descriptor() const override { return inner_->descriptor(); }
  long pread(void* buffer, std::size_t size, std::int64_t offset) override {
    return inner_->pread(buffer, size, offset);
  }
  long pwrite(const void* buffer, std::size_t size, std::int64_t offset) override {
    return inner_->pwrite(buffer, size, offset);
  }
  std::int64_t length() override { return inner_->length(); }
  int truncate(std::int64_t length) override { return inner_->truncate(length); }
  int sync() override { return inner_->sync(); }
  int close() override { return inner_->close(); }
  void wrote_at_position() override { inner_->wrote_at_position(); }
  void lock_taken() override { inner_->lock_taken(); }
  void lock_releasing() override { inner_->lock_releasing(); }

  // The file under this one.
  File& inner() { return *inner_; }
  // Gives the inner file back; the wrapper is spent afterwards.
  std::unique_ptr<File> release() { return std::move(inner_); }

 private:
  std::unique_ptr<File> inner_;
};

// --- the objects behind the handles of platform/files.h --------------------

// The object of an open handle: the one file_open made, or the wrapper put
// in its place; a plain file for a descriptor opened elsewhere.
File& file_object(int handle);

// Puts object in the place of the handle's own and gives that one back
// (for a wrapper to take it as its inner file).
std::unique_ptr<File> file_swap_object(int handle, std::unique_ptr<File> object);
