// Durability of files and directories: pushes what the system has buffered
// for a file, or for a directory's list of names, onto the disk, so that a
// later step may rely on it surviving a crash of the machine.  A rename or
// a new file is durable only once its directory has been synced.
#pragma once

// Syncs the named file's data and length to the disk.  The name is resolved
// as platform/files.h resolves names to open ("\" as separator, a missing
// component matched ignoring ASCII case), and opened as file_open opens it:
// a link or what is not a regular file at the name is refused (kFileIsLink,
// kFileNotRegular), never followed or waited for.  Result: 0, or -errno
// (kFileNotFound when there is no such file).
int file_sync(const char* name);

// Syncs the named directory's entries (names created, renamed or deleted in
// it) to the disk; "." is the current directory.  Resolved like file_sync.
// A file system that cannot sync a directory (EINVAL, ENOTSUP) keeps no
// such buffer to push, and counts as success.  Result: 0, or -errno.
int directory_sync(const char* name);
