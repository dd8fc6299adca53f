// A regular file of the system behind a descriptor: the file interface
// (platform/file.h) by the system calls themselves, each transfer retried
// after an interruption and continued after a short count.
#pragma once

#include <string>

#include "platform/file.h"

class PosixFile final : public File {
 public:
  explicit PosixFile(int descriptor) : fd_(descriptor) {}

  // Opens path relative to the directory descriptor as itself: never
  // through a symbolic link (kFileIsLink), and only a regular file
  // (kFileNotRegular: a pipe or a device is not even waited for).  flags
  // are open(2)'s access and creation flags.  Result: the descriptor, or
  // minus errno.
  static int open_regular(int directory, const std::string& path, int flags);

  int descriptor() const override { return fd_; }
  long pread(void* buffer, std::size_t size, std::int64_t offset) override;
  long pwrite(const void* buffer, std::size_t size, std::int64_t offset) override;
  std::int64_t length() override;
  int truncate(std::int64_t length) override;
  int sync() override;
  int close() override;

 private:
  int fd_;
};
