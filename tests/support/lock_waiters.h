// Whether a program is waiting for a byte lock of a file, as the kernel
// lists it in /proc/locks: a test that holds a lock waits until the program
// it started is blocked on it, and only then goes on (renames the file,
// releases the lock), so that the program surely met the lock.
//
// Contract:
//   - lock_waited_for(path) is true while some open file of the file at path
//     is blocked in a waiting lock request (F_OFD_SETLKW or F_SETLKW) on any
//     byte of it; false when none is, or when path or /proc/locks cannot be
//     read.  A wait that tries again without blocking (a program with a
//     waiting hook) is not seen.
//   - The file is the one path names when asked: ask before renaming over it.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace test_wait {

inline bool lock_waited_for(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // Each line names the file as major:minor:inode, the major and minor in
  // two hexadecimal digits at least; a blocked request has "->" after the number.
  char file[64];
  std::snprintf(file, sizeof file, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find(" -> ") != std::string::npos && line.find(file) != std::string::npos) return true;
  return false;
}

}  // namespace test_wait
