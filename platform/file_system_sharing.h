// What file system a directory is on, and whether programs on several
// machines can share files there safely with byte-range locks: the locks
// must reach every machine, and no client cache may hide another
// machine's writes from a program that holds a lock, beyond what the
// bypass of platform/uncached_file.h takes care of.
//
// Found from statfs and the mount table (/proc/self/mountinfo); on a
// GlusterFS mount also from the client's own graph of translators, which
// the mount shows in .meta/graphs/active/volfile:
//   - GlusterFS: refused while the client loads quick-read (its cache of
//     small files answers reads, O_DIRECT ones too, with what it held when
//     the file was opened) or nl-cache (it answers "no such file" for a
//     name another machine has created since); write-behind, md-cache
//     (stat-prefetch), open-behind and the mount's caching options are
//     bypassed.  A graph that cannot be read is refused as unknown.
//   - NFS: refused with nolock, or local_lock other than none (the locks
//     stay on this machine).
//   - SMB/CIFS: refused with nobrl (no byte-range locks on the server) or
//     cache=loose (reads from a cache that a lock does not revalidate).
//   - anything else (local disks, other FUSE file systems) is not refused.
#pragma once

#include <string>
#include <vector>

struct FileSystemSharing {
  std::string type;                  // as the mount table names it: "ext4", "fuse.glusterfs", "nfs4", ...
  std::string mount_point;           // where it is mounted ("" when not found)
  std::string source;                // what is mounted there ("host:/volume", "//server/share", ...)
  bool safe = true;                  // false: sharing there can lose or damage entries
  std::string problem;               // when not safe: one line, what is wrong there
  std::vector<std::string> settings; // when not safe: what to set, each a command or a mount option
  std::string checked;               // one line: what was looked at to decide
};

// The file system of the directory ("" or "." is the current one).
FileSystemSharing file_system_sharing(const std::string& directory);

// For tests: the decision for a mount-table entry and, for GlusterFS, the
// text of the client's volfile (empty: it could not be read).
FileSystemSharing file_system_sharing_of(const std::string& type, const std::string& source,
                                         const std::string& options, const std::string& volfile);
