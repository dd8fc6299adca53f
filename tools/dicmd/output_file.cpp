// Whole-file writes, alone or as a set.
#include "tools/dicmd/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/change_journal.h"
#include "platform/file_modes.h"
#include "platform/file_sync.h"

namespace {

// "a" gives ".", "x/a" gives "x"; for "/a" the slash itself is kept, since an empty result would
// no longer mean the root.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// change_error_text takes a negated errno value, so callers here pass the positive one; a negative
// result such as that of directory_sync is negated first.
std::string cause(int error) { return change_error_text(-error); }

// A new file beside path: "DIR/.NAME.XXXXXX", made by mkstemp (O_EXCL).
int make_temporary(const std::string& path, std::string* name) {
  // The temporary file shares the target's directory because rename cannot cross file systems:
  // "out/a.txt" gives "out/.a.txt.XXXXXX".
  std::string pattern = directory_of(path) + "/." + base_of(path) + ".XXXXXX";
  // mkostemp writes the chosen name over the six X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) *name = buffer.data();
  return fd;
}

}  // namespace

// An entry whose temporary name is empty has already been renamed over its target, so nothing is
// deleted for it.
void OutputSet::discard() {
  for (Entry& e : entries_)
    if (!e.temporary.empty()) ::unlink(e.temporary.c_str());
  entries_.clear();
}

bool OutputSet::write(const std::string& path, const std::string& bytes, std::string* error) {
  std::string temporary;
  const int fd = make_temporary(path, &temporary);
  if (fd < 0) {
    *error = "cannot create a temporary file for " + path + ": " + cause(errno);
    return false;
  }
  // Recorded before the first byte is written, so that after any failure below discard still finds
  // the temporary file and deletes it.
  entries_.push_back(Entry{path, temporary});
  // The file takes the mode the umask gives (or the team's), as a file the
  // program creates outright would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0666 & ~mask);
  file_settle_new(fd, temporary.c_str());
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked; done moves on by what was taken and the loop sends
    // the rest.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "writing " + path + " failed: " + (n < 0 ? cause(errno) : std::string("the disk is full"));
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Synced before any rename, or a crash could leave the target's name on a file whose data never
  // reached the disk.
  if (::fsync(fd) != 0) {
    *error = "syncing " + path + " failed: " + cause(errno);
    ::close(fd);
    return false;
  }
  // close can still report a delayed write error, as on network file systems, so its result counts
  // too.
  if (::close(fd) != 0) {
    *error = "writing " + path + " failed: " + cause(errno);
    return false;
  }
  return true;
}

std::string OutputSet::temporary_of(const std::string& path) const {
  for (const Entry& e : entries_)
    if (e.path == path) return e.temporary;
  return "";
}

// From here on the set owns made: discard deletes it or put_in_place renames it over new_path. The
// earlier temporary file is deleted unless it is the same file. A path that was never written
// changes nothing.
void OutputSet::replace_temporary(const std::string& path, const std::string& new_path, const std::string& made) {
  for (Entry& e : entries_)
    if (e.path == path) {
      if (e.temporary != made) ::unlink(e.temporary.c_str());
      e.temporary = made;
      e.path = new_path;
    }
}

void OutputSet::remove_after(const std::string& path) { removals_.push_back(path); }

bool OutputSet::put_in_place(std::string* error) {
  // The files there now, kept under names of their own until every new one
  // is in place.
  struct Kept {
    std::string path, old;
  };
  std::vector<Kept> kept;
  // Targets with no old file kept; undo deletes these, having nothing to rename back.
  std::vector<std::string> placed;
  auto undo = [&] {
    for (const std::string& p : placed) ::unlink(p.c_str());
    for (const Kept& k : kept)
      if (!k.old.empty()) ::rename(k.old.c_str(), k.path.c_str());
  };
  for (Entry& e : entries_) {
    Kept k{e.path, ""};
    std::string old;
    // Made only to obtain an unused name; the old file is kept under that name plus ".old",
    // because link refuses a name that exists. Linking rather than renaming leaves the target
    // present under its own name until the new file replaces it.
    const int fd = make_temporary(e.path, &old);
    if (fd >= 0) {
      ::close(fd);
      if (::link(e.path.c_str(), (old + ".old").c_str()) == 0) {
        ::unlink(old.c_str());
        k.old = old + ".old";
      } else {
        ::unlink(old.c_str());
        // ENOENT means there was no file to keep, which is normal for a first export; other errors
        // stop the whole set.
        if (errno != ENOENT) {
          *error = "keeping the old " + e.path + " failed: " + cause(errno);
          undo();
          return false;
        }
      }
    }
    kept.push_back(k);
    if (::rename(e.temporary.c_str(), e.path.c_str()) != 0) {
      *error = "putting " + e.path + " in place failed: " + cause(errno) + "; no file of the export changed";
      // This target keeps its old file (the rename did not happen).
      if (!kept.back().old.empty()) ::unlink(kept.back().old.c_str());
      // Its link is removed here and not left to undo: both names still lead to the same file, and
      // a rename between two such names does nothing, so the ".old" name would stay behind.
      kept.pop_back();
      undo();
      return false;
    }
    e.temporary.clear();
    if (k.old.empty()) placed.push_back(e.path);
  }
  // Every target is new by now and undo is no longer used, so the old files and then the ones
  // named to remove_after can go.
  for (const Kept& k : kept)
    if (!k.old.empty()) ::unlink(k.old.c_str());
  for (const std::string& r : removals_) ::unlink(r.c_str());
  // A rename lasts through a crash only once its directory is synced; four files in one directory
  // need a single sync.
  std::vector<std::string> directories;
  for (const Entry& e : entries_)
    if (std::find(directories.begin(), directories.end(), directory_of(e.path)) == directories.end())
      directories.push_back(directory_of(e.path));
  for (const std::string& dir : directories)
    if (int r = directory_sync(dir.c_str()); r != 0) {
      *error = "syncing the directory " + dir + " failed: " + cause(-r) + "; the files are in place";
      return false;
    }
  return true;
}

bool write_whole_file(const std::string& path, const std::string& bytes, std::string* error) {
  OutputSet set;
  // Nothing is renamed unless the write succeeded; on failure the set's destructor deletes the
  // temporary file.
  return set.write(path, bytes, error) && set.put_in_place(error);
}

bool make_directory(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The error code is tested and not the return value, which is also false when the directory
  // already exists.
  if (ec) {
    *error = "cannot make the directory " + path + ": " + ec.message();
    return false;
  }
  return true;
}
