// The DOS file services on Linux: open, create, read, write, positioned read
// and write, seek, length, close, delete and rename on plain file handles.
// Names follow DOS habits: a "\" inside a name is a directory separator, and
// a name to open, delete or rename that does not exist as spelled is looked
// up in its directory ignoring ASCII case ("WORDS.DTC" finds "words.dtc").
// New files are created exactly as spelled.
//
// Behind each handle is one file object (platform/file.h): a plain file as
// opened, or the wrapper that a marked file on a FUSE client
// (platform/uncached_file.h) or a file held by an open change
// (platform/held_file.h) puts in its place.  The positioned operations
// (file_pread, file_pwrite, file_length, file_truncate, file_close) are
// that object's; the ones at the file position are the descriptor's.
//
// Every operation answers with a plain return code, never an exception:
// a value >= 0 is success (a handle, a byte count, a position), a negative
// value is minus the system's error number; kFileNotFound (-ENOENT) is the
// DOS "file not found".
//
// Files are opened only as themselves: a symbolic link standing at the
// name is refused (kFileIsLink) and never followed, and so is anything
// there that is not a regular file (kFileNotRegular: a directory, a device,
// a pipe), which is not even read.  In a directory that other users may
// write, a name is only input: what stands there is what they put there.
// Names without a leading "/" are taken relative to the directory that
// file_anchor_directory opened (the current directory until then); a
// program that works in one directory opens it once and finds every file
// of it through that descriptor.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

using FileHandle = int;  // an open file; -1 where none is open

inline constexpr int kFileNotFound = -ENOENT;
// A symbolic link stands at the name: refused, not followed.
inline constexpr int kFileIsLink = -ELOOP;
// Something other than a regular file stands at the name: refused.
inline constexpr int kFileNotRegular = -EMEDIUMTYPE;

enum class FileAccess { kRead, kReadWrite };
enum class SeekFrom { kStart, kCurrent, kEnd };

// Opens an existing file for reading or for reading and writing (binary,
// denying nothing to other openers). Result: the handle, or -errno.
FileHandle file_open(const char* name, FileAccess access);

// Opens the directory that relative names are taken from, from now on, and
// keeps it open: the files found in it later are those of this directory
// even once its name leads elsewhere.  Null: relative names follow the
// current directory again.  Result: 0, or -errno (the directory then stays
// as it was).
int file_anchor_directory(const char* path);

// Makes the directory of that name (relative names: in the anchored
// directory) the current one, never through a link: one put in its place
// is refused (kFileIsLink).  Result: 0, or -errno.
int file_enter_directory(const char* name);

// The descriptor of that directory, for the platform layer's own calls
// (openat and its kin); AT_FDCWD before file_anchor_directory.
int file_directory_descriptor();

// Creates the file as spelled (truncating a regular file that exists,
// which keeps its mode) for reading and writing.  A new file is rw for everyone the umask
// allows, or 0660 in a directory its group may write (platform/file_modes.h).
// Result: the handle, or -errno.
FileHandle file_create(const char* name);

// Creates a new file as spelled for reading and writing, refusing one that
// exists (-EEXIST), a symbolic link in its place among them: for temporary
// and working files in a directory others may write into.
FileHandle file_create_new(const char* name);

// Reads up to size bytes at the file position; fewer only at the end of the
// file. Result: the bytes read (0 at the end), or -errno.
long file_read(FileHandle file, void* buffer, std::size_t size);

// Writes size bytes at the file position. Result: the bytes written (fewer
// than size when the device is full), or -errno.
long file_write(FileHandle file, const void* buffer, std::size_t size);

// Like file_read / file_write at an absolute offset, leaving the file
// position alone; one system call where the whole transfer fits.
long file_pread(FileHandle file, void* buffer, std::size_t size, std::int64_t offset);
long file_pwrite(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset);

// The cause of the latest failed or short file_pwrite / file_write: minus
// errno, -ENOSPC for a write that fell short; 0 while none failed.
int file_last_write_error();

// Moves the file position. Result: the new position, or -errno.
std::int64_t file_seek(FileHandle file, std::int64_t offset, SeekFrom from);

// Length of the open file in bytes, or -errno.
std::int64_t file_length(FileHandle file);

// Changes the length of the open file (cutting or zero-extending it).
int file_truncate(FileHandle file, std::int64_t length);

// Closes the handle. Result: 0, or -errno.
int file_close(FileHandle file);

// Deletes the named file. Result: 0, or -errno (kFileNotFound).
int file_delete(const char* name);

// Renames a file; the source is resolved ignoring case, the target is
// used as spelled (with "\" as separator). Result: 0, or -errno.
int file_rename(const char* from, const char* to);

// The current directory's path, for messages ("." when it cannot be told).
std::string file_current_directory();

// True when the name resolves to a symbolic link (which it does not follow).
bool file_is_link(const char* name);

// True when the name resolves to an entry that is a symbolic link or
// anything else than a regular file: a name that file_open refuses.
bool file_is_not_regular(const char* name);

// A description of a file layer's error code for a person: the system's
// text, or what kFileIsLink and kFileNotRegular mean.
std::string file_error_text(int error);

// True when the name resolves to an existing entry.
bool file_exists(const char* name);

// True when the name still resolves to the file open on the handle: false
// once another program has renamed a new file over that name (or deleted
// it) since the handle was opened.
bool file_still_named(FileHandle file, const char* name);

// Resolves a program-built name to the path the system knows: "\" turned
// into "/", and each component that does not exist as spelled replaced by
// the directory entry matching it ignoring ASCII case. A name that matches
// nothing comes back with only the separators changed. Result: 0, or
// -ENAMETOOLONG when out (of out_size bytes) cannot hold it.
int file_resolve_name(const char* name, char* out, std::size_t out_size);

// Number of file and lock system calls made through this layer since the
// start of the program; the benchmarks report it per operation.
std::uint64_t file_system_calls();
void file_count_system_call();
