// The DOS current drive on Linux. Every directory is on drive C: (drive
// number 2), except one on a removable disk (a floppy, a USB stick: the
// kernel's "removable" flag of the disk under /sys), which is drive A: (0).
#pragma once

inline constexpr int kDriveA = 0;
inline constexpr int kDriveC = 2;

// Drive number of the working directory.
// Test-only: the environment variable DIC_TEST_SYSFS_ROOT names a directory
// used in place of /sys, so that tests can present a removable disk.
int drive_current();

// Drive number of the directory path, looking the disk up under sysfs_root
// (normally "/sys"): the device holding path is sysfs_root/dev/block/MAJ:MIN;
// a partition takes the removable flag of its disk (the parent directory).
// A path on no block device (tmpfs, overlay, a network mount) is on C:.
int drive_of_path(const char* path, const char* sysfs_root);
