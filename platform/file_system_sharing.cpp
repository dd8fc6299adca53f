// The file system under a directory and whether sharing is safe there.
#include "platform/file_system_sharing.h"

#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace {

// The translators that defeat the bypass, with why.
struct Unsafe {
  const char* translator;  // as the volfile's "type performance/..." names it
  const char* option;      // the volume option that turns it off
};
constexpr Unsafe kUnsafeTranslators[] = {
    {"quick-read", "performance.quick-read"},
    {"nl-cache", "performance.nl-cache"},
};

// "\040" and the like in mount-table paths.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte. For "\040" the sum is 0*64 + 4*8
    // + 0 = 32, a space.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Compares whole comma-separated items, so "nolock" is not found inside a longer option.
bool has_option(const std::string& options, const std::string& option) {
  std::istringstream in(options);
  for (std::string o; std::getline(in, o, ',');)
    if (o == option) return true;
  return false;
}

std::string option_value(const std::string& options, const std::string& name) {
  std::istringstream in(options);
  // The "=" is part of the prefix, so an option whose name merely begins with the same letters
  // does not match. An absent option and one with an empty value both give "".
  for (std::string o; std::getline(in, o, ',');)
    if (o.rfind(name + "=", 0) == 0) return o.substr(name.size() + 1);
  return "";
}

bool under(const std::string& path, const std::string& mount) {
  if (mount == "/") return true;
  // The slash test keeps a mount at "/mnt/a" from claiming "/mnt/ab". The index is in range
  // because a path that begins with the mount but differs from it is longer.
  return path == mount || (path.rfind(mount, 0) == 0 && path[mount.size()] == '/');
}

// A file that cannot be opened gives "", which the GlusterFS check takes as translators it could
// not read.
std::string text_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Can be called repeatedly: the problems are joined with "; " and the verdict stays unsafe.
void refuse(FileSystemSharing& r, const std::string& problem) {
  r.safe = false;
  if (!r.problem.empty()) r.problem += "; ";
  r.problem += problem;
}

}  // namespace

// Judges only from the strings it is given and touches no disk, so a mount of any kind can be
// presented to it. Settings collect the commands or mount options that would remove each problem.
FileSystemSharing file_system_sharing_of(const std::string& type, const std::string& source,
                                         const std::string& options, const std::string& volfile) {
  FileSystemSharing r;
  r.type = type;
  r.source = source;
  if (type == "fuse.glusterfs") {
    const std::size_t colon = source.find(":/");
    // For "srv:/data" the separator is at 3, and the text from 5 on is "data". Without a separator
    // the word VOLUME stands in the suggested commands.
    const std::string volume = colon == std::string::npos ? "VOLUME" : source.substr(colon + 2);
    r.checked = "the GlusterFS client's translators (.meta/graphs/active/volfile of the mount)";
    if (volfile.empty()) {
      refuse(r, "the translators of the GlusterFS client cannot be read, so whether its caches let a lock see "
                "other machines' writes is not known");
      // With the active translators unknown, the options for all the listed ones are suggested.
      for (const Unsafe& u : kUnsafeTranslators)
        r.settings.push_back("gluster volume set " + volume + " " + u.option + " off");
      return r;
    }
    for (const Unsafe& u : kUnsafeTranslators) {
      // The newline in the search text ends the translator's name, so a longer name with the same
      // beginning does not count.
      if (volfile.find(std::string("type performance/") + u.translator + "\n") == std::string::npos) continue;
      refuse(r, std::string("the GlusterFS client caches with ") + u.translator);
      r.settings.push_back("gluster volume set " + volume + " " + u.option + " off");
    }
    // Added once after the loop, so two caching translators share a single explanation.
    if (!r.safe) r.problem += ", which hides other machines' writes from a program that holds the lock";
    return r;
  }
  if (type == "nfs" || type == "nfs4") {
    r.checked = "the NFS mount's options";
    const std::string local_lock = option_value(options, "local_lock");
    if (has_option(options, "nolock") || (!local_lock.empty() && local_lock != "none")) {
      // A bare nolock has no local_lock value to quote, so the message says "all".
      refuse(r, "the NFS mount keeps byte-range locks on this machine (nolock or local_lock=" +
                    (local_lock.empty() ? std::string("all") : local_lock) + ")");
      r.settings.push_back("mount without nolock, with local_lock=none");
    }
    return r;
  }
  if (type == "cifs" || type == "smb3") {
    r.checked = "the SMB mount's options";
    if (has_option(options, "nobrl")) {
      refuse(r, "the SMB mount sends no byte-range locks to the server (nobrl)");
      r.settings.push_back("mount without nobrl");
    }
    if (option_value(options, "cache") == "loose") {
      refuse(r, "the SMB mount reads from a cache that a lock does not revalidate (cache=loose)");
      r.settings.push_back("mount with cache=strict");
    }
    return r;
  }
  // Other file system types are reported without any refusal.
  r.checked = "the mount table";
  return r;
}

FileSystemSharing file_system_sharing(const std::string& directory) {
  char real[PATH_MAX];
  const std::string dir = directory.empty() ? "." : directory;
  // Symbolic links and relative parts must be resolved first, because mount points are compared as
  // absolute path text.
  if (::realpath(dir.c_str(), real) == nullptr) {
    FileSystemSharing r;
    r.checked = "nothing: " + dir + " cannot be found";
    return r;
  }
  const std::string path = real;
  std::ifstream in("/proc/self/mountinfo");
  std::string best_point, best_type, best_source, best_options;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, devices, root, point, word;
    fields >> id >> parent >> devices >> root >> point;
    point = unescape(point);
    // A variable number of fields stands before the "-" separator, so they are skipped by looking
    // for it rather than by counting.
    while (fields >> word && word != "-") {}
    std::string type, source, options;
    fields >> type >> source >> options;
    // The deepest mount holding the path wins: for "/mnt/x/y", "/mnt/x" replaces "/". Equal
    // lengths also replace, so a later mount on the same point takes over from the one it covers.
    if (!under(path, point) || point.size() < best_point.size()) continue;
    best_point = point;
    best_type = type;
    best_source = unescape(source);
    best_options = options;
  }
  // The client's translator file is read only for a GlusterFS mount, where it appears under the
  // mount point itself.
  const std::string volfile =
      best_type == "fuse.glusterfs" ? text_of(best_point + "/.meta/graphs/active/volfile") : std::string();
  FileSystemSharing r = file_system_sharing_of(best_type, best_source, best_options, volfile);
  r.mount_point = best_point;
  return r;
}
