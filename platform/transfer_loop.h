// The loop of the file layer's reads and writes: a transfer of many bytes
// as system calls that may each move fewer, retried after an interruption.
// For the file layer's own sources (platform/files.cpp, posix_file.cpp).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

#include "platform/files.h"

namespace file_transfer {

// Moves size bytes through step(count, done), one system call a step,
// until all have moved, the file ends (0) or an error other than an
// interruption.  Result: the bytes moved, or minus errno when none did.
template <typename Step>
long transfer(std::size_t size, Step step) {
  std::size_t done = 0;
  while (done < size) {
    file_count_system_call();
    ssize_t n = step(size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<long>(done) : (errno != 0 ? -errno : -EIO);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace file_transfer
