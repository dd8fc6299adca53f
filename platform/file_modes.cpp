// Modes and groups of created and replaced files, and access problems.
#include "platform/file_modes.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"

namespace {

// Cuts at the last "/" or "\": "data/DICCIO.idx" gives "data", a bare "DICCIO.idx" gives ".", and
// "/x" gives "/" rather than an empty string.
std::string directory_of(const char* name) {
  const std::string n = name;
  const size_t slash = n.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : n.substr(0, slash);
}

// The name is copied into the result at once, because getpwuid returns storage that a later lookup
// may overwrite.
std::string user_name(uid_t uid) {
  if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

std::string group_name(gid_t gid) {
  if (const group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// The effective group is compared first, since getgroups need not list it. The first getgroups
// call only asks for the count; if the second fails, its -1 skips the loop and the answer is
// false.
bool in_group(gid_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

// Takes three bits at a time from the owner's down: 0640 gives 6, 4, 0 and so "rw-r-----". Set-id
// and sticky bits are not shown.
std::string mode_text(mode_t mode) {
  std::string s;
  for (int shift = 6; shift >= 0; shift -= 3) {
    s += (mode >> shift) & 4 ? 'r' : '-';
    s += (mode >> shift) & 2 ? 'w' : '-';
    s += (mode >> shift) & 1 ? 'x' : '-';
  }
  return s;
}

}  // namespace

// A directory that cannot be examined counts as not group-writable, so the callers then leave the
// umask's mode in place.
bool file_directory_group_writable(const char* name) {
  struct stat st {};
  return ::stat(directory_of(name).c_str(), &st) == 0 && (st.st_mode & S_IWGRP) != 0;
}

// Adding an entry needs search permission as well as write permission, hence both bits.
bool file_directory_writable(const char* directory) { return ::access(directory, W_OK | X_OK) == 0; }

void file_settle_new(int fd, const char* name) {
  // fchmod is not cut by the umask, unlike the mode given at creation. A failure is ignored and
  // the file keeps the mode it had.
  if (file_directory_group_writable(name)) (void)::fchmod(fd, 0660);
}

int directory_create(const char* name) {
  const bool team = file_directory_group_writable(name);
  const int dir = file_directory_descriptor();
  // An existing name fails here with -EEXIST, so the mode of a directory that was already there is
  // never changed.
  if (::mkdirat(dir, name, 0777) != 0) return -errno;
  if (!team) return 0;
  // The directory just made, as itself: a link put in its place since is
  // not followed.
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // O_DIRECTORY takes a link for what is not a directory (ENOTDIR).
  if (fd < 0) {
    const int error = -errno;
    return error == -ELOOP || file_is_link(name) ? kFileIsLink : error;
  }
  const int r = ::fchmod(fd, 02770) == 0 ? 0 : -errno;
  ::close(fd);
  return r;
}

int file_copy_mode_and_group(const char* from, const char* to) {
  // Both as regular files of their directory, never through a link: the
  // mode of a file a link leads to is not the old file's, and a link put
  // in the place of the new one must not hand its target to the group.
  const FileHandle old_file = file_open(from, FileAccess::kRead);
  if (old_file < 0) return old_file;
  const FileHandle new_file = file_open(to, FileAccess::kRead);
  if (new_file < 0) {
    file_close(old_file);
    return new_file;
  }
  struct stat old {}, now {};
  int r = ::fstat(old_file, &old) == 0 && ::fstat(new_file, &now) == 0 ? 0 : -errno;
  // A uid of -1 leaves the owner alone. The group goes first: when it cannot be given, the mode is
  // not touched either.
  if (r == 0 && now.st_gid != old.st_gid && ::fchown(new_file, static_cast<uid_t>(-1), old.st_gid) != 0) r = -errno;
  // The 07777 mask drops the file type bits, so 0100660 compares as 0660.
  if (r == 0 && (now.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(new_file, old.st_mode & 07777) != 0)
    r = -errno;
  file_close(new_file);
  file_close(old_file);
  return r;
}

FileAccessProblem file_access_problem(const char* name, bool write) {
  FileAccessProblem p;
  p.name = name;
  p.user = user_name(::geteuid());
  struct stat st {};
  if (::stat(name, &st) != 0) {
    // EACCES from stat concerns the search of the path, not the file's own mode, so the
    // directory's owner, group and mode are reported. Any other failure, such as a missing file,
    // leaves problem false.
    if (errno == EACCES) {
      p.problem = true;
      p.directory = true;
      struct stat dir {};
      if (::stat(directory_of(name).c_str(), &dir) == 0) {
        p.owner = user_name(dir.st_uid);
        p.group = group_name(dir.st_gid);
        p.mode = mode_text(dir.st_mode);
        p.user_in_group = in_group(dir.st_gid);
      }
    }
    return p;
  }
  // Only EACCES counts as lacking permission; a read-only file system, for one, gives EROFS and is
  // not reported here.
  p.lacks_read = ::access(name, R_OK) != 0 && errno == EACCES;
  p.lacks_write = write && ::access(name, W_OK) != 0 && errno == EACCES;
  p.problem = p.lacks_read || p.lacks_write;
  p.owner = user_name(st.st_uid);
  p.group = group_name(st.st_gid);
  p.mode = mode_text(st.st_mode);
  p.user_in_group = in_group(st.st_gid);
  return p;
}

// Meant for a result whose problem is true: with no flag set, the last wording, "no permission to
// write", would be chosen.
std::string file_access_problem_text(const FileAccessProblem& p) {
  std::string what = p.directory                      ? "no permission to enter the directory of "
                     : p.lacks_read && p.lacks_write ? "no permission to read or write "
                     : p.lacks_read                   ? "no permission to read "
                                                      : "no permission to write ";
  std::string text = what + p.name + " (owner " + p.owner + ", group " + p.group + ", mode " + p.mode + "; " +
                     p.user + (p.user_in_group ? " is in group " + p.group + ", which lacks it"
                                                : " is not in group " + p.group) +
                     ")";
  return text;
}
