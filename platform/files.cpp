// DOS file services over POSIX descriptors, with DOS-style name resolution.
#include "platform/files.h"

#include "platform/file.h"
#include "platform/file_modes.h"
#include "platform/posix_file.h"
#include "platform/transfer_loop.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Relaxed order is enough because the number is only a statistic: increments must not get lost,
// but no other data is published through it.
std::atomic<std::uint64_t> g_system_calls{0};

// The directory relative names are taken from (file_anchor_directory).
int g_directory = AT_FDCWD;

// Folds only A to Z, so bytes above 127 must match exactly and the locale plays no part. The
// mismatch test comes before the test for the end, so "ab" against "abc" fails at the terminator
// and neither string is read past its end.
bool ascii_equal_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// A link counts as an entry even when its target is gone. Any failure of the call, not just a
// missing name, reads as false.
bool entry_exists(const std::string& path) {
  struct stat st;
  return ::fstatat(g_directory, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Finds the entry of dir whose name equals name ignoring ASCII case.
bool find_ignoring_case(const std::string& dir, const std::string& name, std::string* found) {
  // resolve passes an empty dir for the first component of a relative name; openat would refuse an
  // empty path, hence ".".
  const int fd = ::openat(g_directory, dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  // On success the stream owns fd and closedir closes it; only on failure is it still ours to
  // close.
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = false;
  while (struct dirent* e = ::readdir(d)) {
    // The first match in listing order wins: if "Words.dtc" and "WORDS.DTC" both exist, a search
    // for "words.dtc" gets whichever readdir returns first.
    if (ascii_equal_ignoring_case(e->d_name, name.c_str())) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

std::string with_slashes(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The path of name as the system knows it; *found says whether an entry is
// there (as the lstat of the path, or the directory listing that gave its
// spelling, saw it).  The name as spelled is tried first: only a name
// missing as spelled costs a listing of a directory.
std::string resolve(const char* name, bool* found = nullptr) {
  std::string spelled = with_slashes(name);
  const bool as_spelled = !spelled.empty() && entry_exists(spelled);
  if (found != nullptr) *found = as_spelled;
  if (spelled.empty() || as_spelled) return spelled;
  // Walk the components, fixing the case of each one that is missing.
  std::string result;
  // With data/words.dtc on disk, "DATA\WORDS.DTC" is first spelled "DATA/WORDS.DTC". DATA is
  // missing and becomes "data"; then WORDS.DTC is looked up in "data/", which gives
  // "data/words.dtc".
  std::size_t pos = 0;
  if (spelled[0] == '/') {
    result = "/";
    pos = 1;
  }
  bool all_spelled = true;  // every component so far as spelled
  // pos may equal the size: after a trailing slash the last component is empty, adds nothing, and
  // ends the loop. Empty components between doubled slashes are likewise skipped while their
  // slashes are kept.
  while (pos <= spelled.size()) {
    std::size_t slash = spelled.find('/', pos);
    std::string comp = spelled.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    bool last = slash == std::string::npos;
    if (!comp.empty()) {
      std::string candidate = result + comp;
      // The whole name as spelled is known to be missing.
      const bool missing = last && all_spelled;
      // "." and ".." are kept without a lookup. When missing is true the entry_exists call is
      // skipped, because the test at the top already gave that answer.
      if (comp != "." && comp != ".." && (missing || !entry_exists(candidate))) {
        std::string found_name;
        // One component without a match gives up on the whole name: the caller gets the original
        // spelling, not a half-corrected path, and *found stays false.
        if (!find_ignoring_case(result, comp, &found_name)) return spelled;
        candidate = result + found_name;
        all_spelled = all_spelled && found_name == comp;
      }
      result = candidate;
    }
    if (last) break;
    result += '/';
    pos = slash + 1;
  }
  // A result that differs from the spelling took a name from a listing and counts as present. An
  // identical one was missing at the first test, so it is looked up once more.
  if (found != nullptr) *found = result != spelled || entry_exists(result);
  return result;
}

// The fallback keeps the result negative: a zero errno would otherwise come back as 0, which
// callers read as success.
int minus_errno() { return errno != 0 ? -errno : -EIO; }

}  // namespace

void file_count_system_call() { g_system_calls.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t file_system_calls() { return g_system_calls.load(std::memory_order_relaxed); }

int file_resolve_name(const char* name, char* out, std::size_t out_size) {
  std::string r = resolve(name);
  // The extra byte is the terminator: a name of 9 characters needs an out_size of at least 10. On
  // failure out is left untouched.
  if (r.size() + 1 > out_size) return -ENAMETOOLONG;
  std::memcpy(out, r.c_str(), r.size() + 1);
  return 0;
}

namespace {

// The object of each open handle, by descriptor number.
std::vector<std::unique_ptr<File>> g_objects;

int open_regular(const std::string& path, int flags) {
  const int fd = PosixFile::open_regular(g_directory, path, flags);
  if (fd < 0) return fd;
  if (static_cast<std::size_t>(fd) >= g_objects.size()) g_objects.resize(static_cast<std::size_t>(fd) + 1);
  // The system reuses descriptor numbers, so this slot may have served an earlier file. Assigning
  // a new object drops whatever was left there.
  g_objects[static_cast<std::size_t>(fd)] = std::make_unique<PosixFile>(fd);
  return fd;
}

}  // namespace

namespace {

// The object of a handle that is none: every operation fails.
class NoFile final : public File {
 public:
  int descriptor() const override { return -1; }
  long pread(void*, std::size_t, std::int64_t) override { return -EBADF; }
  long pwrite(const void*, std::size_t, std::int64_t) override { return -EBADF; }
  std::int64_t length() override { return -EBADF; }
  int truncate(std::int64_t) override { return -EBADF; }
  int sync() override { return -EBADF; }
  int close() override { return -EBADF; }
};

}  // namespace

// Slots are filled on demand, and negative handles share the one NoFile. The reference stays valid
// when g_objects grows, since only the pointers move, but not once file_close or file_swap_object
// has given up the object.
File& file_object(int handle) {
  static NoFile none;
  if (handle < 0) return none;
  const auto n = static_cast<std::size_t>(handle);
  if (n >= g_objects.size()) g_objects.resize(n + 1);
  // A descriptor opened elsewhere is a plain file.
  if (g_objects[n] == nullptr) g_objects[n] = std::make_unique<PosixFile>(handle);
  return *g_objects[n];
}

// Ownership passes both ways: the caller gets the previous object, which the file_object call has
// made sure exists, and the table takes the new one. If object is null, the next file_object call
// puts a plain PosixFile there.
std::unique_ptr<File> file_swap_object(int handle, std::unique_ptr<File> object) {
  if (handle < 0) return nullptr;
  (void)file_object(handle);
  std::unique_ptr<File> was = std::move(g_objects[static_cast<std::size_t>(handle)]);
  g_objects[static_cast<std::size_t>(handle)] = std::move(object);
  return was;
}

int file_anchor_directory(const char* path) {
  int fd = AT_FDCWD;
  if (path != nullptr) {
    file_count_system_call();
    // Opened before the old anchor is closed, so a failure leaves the old one in use. A relative
    // path is taken from the current directory here, not from the old anchor.
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return minus_errno();
  }
  // AT_FDCWD is a marker and not an open descriptor, so there is nothing to close for it.
  if (g_directory != AT_FDCWD) ::close(g_directory);
  g_directory = fd;
  return 0;
}

int file_directory_descriptor() { return g_directory; }

int file_enter_directory(const char* name) {
  file_count_system_call();
  const std::string path = with_slashes(name);
  const int fd = ::openat(g_directory, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // O_DIRECTORY takes a link for what is not a directory (ENOTDIR).
  if (fd < 0) {
    // Saved first, because file_is_link makes system calls of its own that can overwrite errno.
    const int error = minus_errno();
    return error == -ELOOP || file_is_link(path.c_str()) ? kFileIsLink : error;
  }
  file_count_system_call();
  // The result is taken before the close, which could change errno. g_directory is not touched:
  // with an anchored directory, relative names are still taken from there.
  const int r = ::fchdir(fd) == 0 ? 0 : minus_errno();
  ::close(fd);
  return r;
}

FileHandle file_open(const char* name, FileAccess access) {
  const int flags = access == FileAccess::kRead ? O_RDONLY : O_RDWR;
  // The name as spelled opens at once; only a missing one is looked up
  // ignoring case.
  int fd = open_regular(with_slashes(name), flags);
  // Only "not found" leads to the lookup; a refusal or a permission error for the exact spelling
  // is returned as it is. If the lookup finds nothing either, fd still holds kFileNotFound.
  if (fd == kFileNotFound) {
    bool found = false;
    const std::string path = resolve(name, &found);
    if (found) fd = open_regular(path, flags);
  }
  return fd;
}

FileHandle file_create(const char* name) {
  const std::string path = with_slashes(name);
  // A new file takes the mode its directory calls for; a regular file that
  // is there keeps its own, and is emptied.
  int fd = open_regular(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) {
    file_settle_new(fd, path.c_str());
    return fd;
  }
  if (fd != -EEXIST) return fd;
  // Opened without O_CREAT or O_TRUNC: the file is emptied only after open_regular has accepted
  // it, and one deleted since the first attempt yields kFileNotFound.
  fd = open_regular(path, O_RDWR);
  if (fd < 0) return fd;
  file_count_system_call();
  if (::ftruncate(fd, 0) != 0) {
    const int r = minus_errno();
    ::close(fd);
    return r;
  }
  return fd;
}

FileHandle file_create_new(const char* name) {
  const std::string path = with_slashes(name);
  const int fd = open_regular(path, O_RDWR | O_CREAT | O_EXCL);
  // O_EXCL never follows a link: one standing there is an entry that exists.
  if (fd < 0) return fd;
  file_settle_new(fd, path.c_str());
  return fd;
}

namespace {

using file_transfer::transfer;

}  // namespace

long file_read(FileHandle file, void* buffer, std::size_t size) {
  char* p = static_cast<char*>(buffer);
  // transfer passes the size to ask for in this call as n and the bytes already moved as done, so
  // each call continues at p + done.
  return transfer(size, [&](std::size_t n, std::size_t done) { return ::read(file, p + done, n); });
}

namespace {

int g_last_write_error = 0;

// A full write leaves the earlier error in place. For example, 100 of 512 bytes written records
// -ENOSPC, though the caller still gets 100.
long noted(long result, std::size_t size) {
  if (result < 0)
    g_last_write_error = static_cast<int>(result);
  else if (static_cast<std::size_t>(result) < size)
    g_last_write_error = -ENOSPC;
  return result;
}

}  // namespace

int file_last_write_error() { return g_last_write_error; }

long file_write(FileHandle file, const void* buffer, std::size_t size) {
  const char* p = static_cast<const char*>(buffer);
  const long n =
      noted(transfer(size, [&](std::size_t n, std::size_t done) { return ::write(file, p + done, n); }), size);
  // These bytes went to the descriptor without passing through the file object, so it is told
  // about them, after a short write too.
  if (n > 0) file_object(file).wrote_at_position();
  return n;
}

long file_pread(FileHandle file, void* buffer, std::size_t size, std::int64_t offset) {
  return file_object(file).pread(buffer, size, offset);
}

long file_pwrite(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset) {
  return noted(file_object(file).pwrite(buffer, size, offset), size);
}

std::int64_t file_seek(FileHandle file, std::int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::kStart ? SEEK_SET : from == SeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
  file_count_system_call();
  off_t r = ::lseek(file, static_cast<off_t>(offset), whence);
  return r >= 0 ? static_cast<std::int64_t>(r) : minus_errno();
}

std::int64_t file_length(FileHandle file) { return file_object(file).length(); }

int file_truncate(FileHandle file, std::int64_t length) { return file_object(file).truncate(length); }

int file_close(FileHandle file) {
  // Runs before the sign test so that a negative handle gets -EBADF from NoFile; it has no slot to
  // clear. For other handles the slot is cleared even when close reports an error.
  const int r = file_object(file).close();
  if (file < 0) return r;
  g_objects[static_cast<std::size_t>(file)].reset();
  return r;
}

int file_delete(const char* name) {
  std::string path = resolve(name);
  file_count_system_call();
  // Without AT_REMOVEDIR this refuses directories, and a link is removed itself, not its target.
  return ::unlinkat(g_directory, path.c_str(), 0) == 0 ? 0 : minus_errno();
}

int file_rename(const char* from, const char* to) {
  std::string source = resolve(from);
  std::string target = with_slashes(to);
  file_count_system_call();
  // An existing target is replaced, but only under its exact spelling: renaming to "words.dtc"
  // beside an existing "WORDS.DTC" leaves both entries.
  return ::renameat(g_directory, source.c_str(), g_directory, target.c_str()) == 0 ? 0 : minus_errno();
}

bool file_exists(const char* name) {
  bool found = false;
  resolve(name, &found);
  return found;
}

std::string file_current_directory() {
  char here[4096];
  return ::getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string(".");
}

bool file_is_link(const char* name) {
  struct stat st {};
  file_count_system_call();
  return ::fstatat(g_directory, resolve(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool file_is_not_regular(const char* name) {
  struct stat st {};
  file_count_system_call();
  // A missing name gives false as well, so false does not prove that a regular file is there.
  return ::fstatat(g_directory, resolve(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode);
}

std::string file_error_text(int error) {
  // The codes are negative errno values, while strerror expects the positive number, hence the
  // sign change in the default case.
  switch (error) {
    case kFileIsLink: return "a symbolic link stands at that name (refused, not followed)";
    case kFileNotRegular: return "it is not a regular file (refused)";
    default: return std::strerror(-error);
  }
}

bool file_still_named(FileHandle file, const char* name) {
  struct stat open_file {};
  struct stat named {};
  file_count_system_call();
  if (::fstat(file, &open_file) != 0) return false;
  file_count_system_call();
  // With flags 0 a link at the name is followed, unlike in the two tests above.
  if (::fstatat(g_directory, resolve(name).c_str(), &named, 0) != 0) return false;
  // Both numbers are needed: an inode number is unique only within its device.
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}
