// A file named exactly as spelled: no case-insensitive lookup, no "\"
// translation, and a symbolic link in the last component is refused rather
// than followed.  For files handed to the program on its command line (the
// resume file), where acting on any other file than the one named would be
// a surprise.
#pragma once

#include <cstddef>

// Opens path for reading.  Refuses (-ELOOP) a symbolic link and (-EINVAL)
// anything but a regular file, without blocking on a FIFO or device.
// Result: a descriptor >= 0, or -errno.
int exact_file_open(const char* path);

// Reads up to size bytes, looping over short reads until size or the end of
// the file.  Result: the bytes read, or -errno when nothing could be read.
long exact_file_read(int fd, void* buffer, std::size_t size);

// Closes the descriptor.  Result: 0, or -errno.
int exact_file_close(int fd);

// Deletes path itself (a symbolic link is removed, never its target).
// Result: 0, or -errno.
int exact_file_delete(const char* path);
