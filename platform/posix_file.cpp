// A regular file of the system behind a descriptor.
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/transfer_loop.h"

namespace {

// Zero means success to the callers, so a failure that left errno at 0 becomes -EIO; ENOENT (2)
// gives -2.
int minus_errno() { return errno != 0 ? -errno : -EIO; }

using file_transfer::transfer;

// With offset 4096 and 512 bytes already done, the next call starts at 4608.
off_t at(std::int64_t offset, std::size_t done) { return static_cast<off_t>(offset + static_cast<std::int64_t>(done)); }

}  // namespace

int PosixFile::open_regular(int directory, const std::string& path, int flags) {
  int fd;
  do {
    file_count_system_call();
    // O_NONBLOCK keeps the open of a pipe without a peer from hanging before fstat can reject it.
    fd = ::openat(directory, path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) return kFileIsLink;
    // Opening a directory for writing.
    if (errno == EISDIR) return kFileNotRegular;
    return minus_errno();
  }
  struct stat st {};
  file_count_system_call();
  // The error is taken into r before the close below, which could overwrite errno.
  const int r = ::fstat(fd, &st) != 0 ? minus_errno() : S_ISREG(st.st_mode) ? 0 : kFileNotRegular;
  if (r != 0) {
    ::close(fd);
    return r;
  }
  // Known to be a regular file: blocking again, as any.
  file_count_system_call();
  (void)::fcntl(fd, F_SETFL, flags & O_APPEND);
  return fd;
}

long PosixFile::pread(void* buffer, std::size_t size, std::int64_t offset) {
  char* p = static_cast<char*>(buffer);
  // The descriptor's own file position is neither used nor moved.
  return transfer(size, [&](std::size_t n, std::size_t done) { return ::pread(fd_, p + done, n, at(offset, done)); });
}

long PosixFile::pwrite(const void* buffer, std::size_t size, std::int64_t offset) {
  const char* p = static_cast<const char*>(buffer);
  // On Linux, a descriptor opened with O_APPEND writes at the end of the file whatever the offset.
  return transfer(size, [&](std::size_t n, std::size_t done) { return ::pwrite(fd_, p + done, n, at(offset, done)); });
}

std::int64_t PosixFile::length() {
  struct stat st;
  file_count_system_call();
  if (::fstat(fd_, &st) != 0) return minus_errno();
  return static_cast<std::int64_t>(st.st_size);
}

int PosixFile::truncate(std::int64_t length) {
  file_count_system_call();
  // Growing the file fills the new part with zero bytes.
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? 0 : minus_errno();
}

int PosixFile::sync() {
  file_count_system_call();
  // fdatasync also writes a changed file size, but may leave out timestamps.
  return ::fdatasync(fd_) == 0 ? 0 : minus_errno();
}

// fd_ keeps its number afterwards, so the object must not be used or closed again: the system may
// have reused that number.
int PosixFile::close() {
  file_count_system_call();
  // After EINTR the descriptor is gone on Linux; retrying would close another.
  if (::close(fd_) == 0 || errno == EINTR) return 0;
  return minus_errno();
}
