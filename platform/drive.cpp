// Current drive from the removable flag of the working directory's disk.
#include "platform/drive.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads a sysfs flag file holding "0" or "1"; -1 when it cannot be read.
int read_flag(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  int c = std::fgetc(f);
  std::fclose(f);
  if (c == '1') return 1;
  if (c == '0') return 0;
  return -1;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int drive_of_path(const char* path, const char* sysfs_root) {
  struct stat st;
  if (::stat(path, &st) != 0) return kDriveC;
  std::string block = std::string(sysfs_root) + "/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                      std::to_string(minor(st.st_dev));
  int removable = read_flag(block + "/removable");
  // A partition has no flag of its own; "block/.." is its disk, since the
  // kernel resolves the device link before going up.
  if (removable < 0 && exists(block + "/partition")) removable = read_flag(block + "/../removable");
  return removable == 1 ? kDriveA : kDriveC;
}

int drive_current() {
  const char* root = std::getenv("DIC_TEST_SYSFS_ROOT");
  return drive_of_path(".", (root != nullptr && root[0] != '\0') ? root : "/sys");
}
