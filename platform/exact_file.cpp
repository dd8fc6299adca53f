// Files named exactly as spelled.
#include "platform/exact_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Opens, reads, closes and deletes a file by its literal name, turning failures into -errno. The
// type check uses the descriptor, so the file examined is the one later read.
int exact_file_open(const char* path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -EINVAL;
  }
  // Non-blocking mode was needed only for the open; later reads use ordinary blocking behaviour.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

long exact_file_read(int fd, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // Bytes already read take precedence over the error.
    if (n < 0) return done > 0 ? static_cast<long>(done) : -errno;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

int exact_file_close(int fd) { return close(fd) == 0 ? 0 : -errno; }

int exact_file_delete(const char* path) { return unlink(path) == 0 ? 0 : -errno; }
