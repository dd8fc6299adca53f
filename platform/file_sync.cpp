// File and directory sync over POSIX descriptors.
#include "platform/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/files.h"

namespace {

int minus_errno() { return errno != 0 ? -errno : -EIO; }

// Opens the resolved name read-only with extra flags, syncs it and closes
// it.  ignore_unsupported: EINVAL and ENOTSUP from fsync count as success.
int sync_path(const char* name, int extra_flags, bool ignore_unsupported) {
  char path[PATH_MAX];
  const int resolved = file_resolve_name(name, path, sizeof path);
  if (resolved != 0) return resolved;
  int fd;
  if ((extra_flags & O_DIRECTORY) == 0) {
    // A file, found as file_open finds it: never through a link, and a
    // pipe planted at its name is not waited for.
    fd = file_open(path, FileAccess::kRead);
    if (fd < 0) return fd;
  } else {
    do {
      file_count_system_call();
      fd = ::openat(file_directory_descriptor(), path, O_RDONLY | O_CLOEXEC | extra_flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return minus_errno();
  }
  int result = 0;
  file_count_system_call();
  if (::fsync(fd) != 0) {
    const bool unsupported = errno == EINVAL || errno == ENOTSUP;
    if (!(ignore_unsupported && unsupported)) result = minus_errno();
  }
  if (const int closed = file_close(fd); closed != 0 && result == 0) result = closed;
  return result;
}

}  // namespace

int file_sync(const char* name) { return sync_path(name, 0, false); }

int directory_sync(const char* name) { return sync_path(name, O_DIRECTORY, true); }
