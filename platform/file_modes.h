// Who may read and write the files the programs create, and why a file
// cannot be opened.  A dictionary directory that its group may write is a
// team's: the files created there are read and written by the group and by
// nobody else (0660, whatever the umask says of the group), and their group
// is the directory's where the directory is setgid, as the system arranges.
// Elsewhere a new file takes the umask's mode, as any program's.  A file
// put in the place of another (a compaction, a repair, an import, an
// installation) takes the mode and group of the file it replaces.
#pragma once

#include <string>

// True when the directory that holds name ("." for a bare name) may be
// written by its group.
bool file_directory_group_writable(const char* name);

// True when this user may create and replace files in the directory.
bool file_directory_writable(const char* directory);

// Gives a file this program has just created the mode its directory calls
// for: 0660 in a directory its group may write; else nothing is changed.
void file_settle_new(int fd, const char* name);

// Creates a directory: in a group-writable directory one of mode 2770, so
// that what is created inside follows the same rule; else of the umask's
// mode.  Result: 0, or -errno.
int directory_create(const char* name);

// Gives `to` the permission bits and the group of `from`, the file it is to
// replace; both are taken only as regular files (platform/files.h), never
// through a link.  Result: 0, or -errno of the first step that failed (a
// group this user may not give is one; kFileIsLink, kFileNotRegular).
int file_copy_mode_and_group(const char* from, const char* to);

// Why this user may not open a file as asked: the file, its owner, group
// and mode, and what is lacking.  problem is false when nothing is lacking
// (or the file is not there).
struct FileAccessProblem {
  bool problem = false;
  bool lacks_read = false;
  bool lacks_write = false;
  bool directory = false;     // the directory itself cannot be searched
  std::string name;           // as asked
  std::string owner, group;   // by name where the system has one, else the number
  std::string mode;           // "rw-r--r--"
  std::string user;           // this user
  bool user_in_group = false;
};
FileAccessProblem file_access_problem(const char* name, bool write);

// One line in English naming the file and what is lacking, for the shell
// commands: "no permission to write DICCIO.idx (owner ana, group team, mode
// rw-r--r--; bea is not in group team)".
std::string file_access_problem_text(const FileAccessProblem& p);
