// The user's state files: the lock beside them, appends and rewrites.
#include "dictionary/user_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/byte_lock.h"
#include "platform/environment.h"

namespace {

constexpr const char* kLockName = "lock";

std::string system_text(int error) { return std::strerror(error); }

// The state directory, made (with its parents) when it is missing.
bool make_directory(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = "no state directory: neither XDG_STATE_HOME nor HOME is set";
    return false;
  }
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot make the state directory " + part + ": " + system_text(errno);
      return false;
    }
  }
  return true;
}

// Closes a descriptor at the end of a scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The directory open, and the lock of its files held, for a change.
struct Owned {
  Descriptor directory, lock;
};

bool own_files(Owned* owned, std::string* error) {
  const std::string dir = user_state_directory();
  if (!make_directory(dir, error)) return false;
  owned->directory.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (owned->directory.fd < 0) {
    *error = "cannot open the state directory " + dir + ": " + system_text(errno);
    return false;
  }
  owned->lock.fd = ::openat(owned->directory.fd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (owned->lock.fd < 0 || ::fstat(owned->lock.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = dir + "/" + kLockName + (owned->lock.fd < 0 && errno != ELOOP
                                          ? ": " + system_text(errno)
                                          : std::string(" is not a regular file; it is left alone"));
    return false;
  }
  if (byte_lock_wait(owned->lock.fd, 0) != kByteLockOk) {
    *error = "cannot lock " + dir + "/" + kLockName;
    return false;
  }
  return true;
}

bool read_all(int fd, std::string* text) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, static_cast<std::size_t>(n));
  }
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Opens a state file of the directory for reading; -1 with errno ENOENT
// when it is missing, and with *refused set when it is no regular file.
int open_for_reading(int directory, const std::string& name, bool* refused) {
  *refused = false;
  const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *refused = errno == ELOOP;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *refused = true;
    return -1;
  }
  return fd;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without its end was cut short by a full disk: it is not
    // a line of the file.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Puts text in the place of the file name, through a new file renamed over
// it; the lock is held.
bool replace_file(int directory, const std::string& name, const std::string& text, const std::string& shown,
                  std::string* error) {
  const std::string fresh = name + ".new";
  // A file of that name is left from a program killed in a rewrite; the
  // lock says nobody writes it now.
  (void)::unlinkat(directory, fresh.c_str(), 0);
  Descriptor out;
  out.fd = ::openat(directory, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out.fd < 0 || !write_all(out.fd, text) || ::fdatasync(out.fd) != 0) {
    *error = "writing " + shown + ".new failed: " + system_text(errno);
    (void)::unlinkat(directory, fresh.c_str(), 0);
    return false;
  }
  if (::renameat(directory, fresh.c_str(), directory, name.c_str()) != 0) {
    *error = "renaming " + shown + ".new over " + shown + " failed: " + system_text(errno);
    (void)::unlinkat(directory, fresh.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

std::string user_state_directory() {
  const char* state = env_get("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/dic";
  const char* home = env_get("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/dic";
  return "";
}

std::string UserStateFile::path() const { return user_state_directory() + "/" + name_; }

bool UserStateFile::append(const std::string& line, std::size_t max_bytes, std::string* error) const {
  Owned owned;
  if (!own_files(&owned, error)) return false;
  Descriptor file;
  file.fd = ::openat(owned.directory.fd, name_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                     0600);
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path() + (file.fd < 0 && errno != ELOOP ? ": " + system_text(errno)
                                                     : std::string(" is not a regular file; it is left alone"));
    return false;
  }
  std::string text = line + "\n";
  // A last line cut short by a full disk gets its end first, so that the
  // new line stays a line of its own.
  if (st.st_size > 0) {
    char last = '\n';
    if (::pread(file.fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text.insert(text.begin(), '\n');
  }
  if (!write_all(file.fd, text)) {
    *error = "writing " + path() + " failed: " + system_text(errno);
    return false;
  }
  if (static_cast<std::size_t>(st.st_size) + text.size() <= max_bytes) return true;
  // Past its bound: the oldest lines go, so that the newest three quarters
  // of the bound stay.
  std::string all;
  if (::lseek(file.fd, 0, SEEK_SET) != 0 || !read_all(file.fd, &all)) {
    *error = "reading " + path() + " failed: " + system_text(errno);
    return false;
  }
  const std::size_t keep = max_bytes / 4 * 3;
  std::size_t from = all.size() > keep ? all.size() - keep : 0;
  if (from > 0) {
    const std::size_t end = all.find('\n', from - 1);
    from = end == std::string::npos ? all.size() : end + 1;
  }
  return replace_file(owned.directory.fd, name_, all.substr(from), path(), error);
}

bool UserStateFile::read(std::vector<std::string>* lines, std::string* error) const {
  lines->clear();
  const std::string dir = user_state_directory();
  if (dir.empty()) return true;
  Descriptor directory;
  directory.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory.fd < 0) {
    if (errno == ENOENT) return true;
    *error = "cannot open the state directory " + dir + ": " + system_text(errno);
    return false;
  }
  bool refused = false;
  Descriptor file;
  file.fd = open_for_reading(directory.fd, name_, &refused);
  if (file.fd < 0) {
    if (refused) {
      *error = path() + " is not a regular file; it is left alone";
      return false;
    }
    if (errno == ENOENT) return true;
    *error = "cannot open " + path() + ": " + system_text(errno);
    return false;
  }
  std::string text;
  if (!read_all(file.fd, &text)) {
    *error = "reading " + path() + " failed: " + system_text(errno);
    return false;
  }
  *lines = lines_of(text);
  return true;
}

bool UserStateFile::rewrite_lines(void (*edit)(void*, std::vector<std::string>&), void* context,
                                  std::string* error) const {
  Owned owned;
  if (!own_files(&owned, error)) return false;
  bool refused = false;
  std::string text;
  Descriptor file;
  file.fd = open_for_reading(owned.directory.fd, name_, &refused);
  if (file.fd < 0 && (refused || errno != ENOENT)) {
    *error = refused ? path() + " is not a regular file; it is left alone"
                     : "cannot open " + path() + ": " + system_text(errno);
    return false;
  }
  if (file.fd >= 0 && !read_all(file.fd, &text)) {
    *error = "reading " + path() + " failed: " + system_text(errno);
    return false;
  }
  std::vector<std::string> lines = lines_of(text);
  edit(context, lines);
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  if (out == text) return true;
  return replace_file(owned.directory.fd, name_, out, path(), error);
}

std::string user_state_field(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::vector<std::string> user_state_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}
