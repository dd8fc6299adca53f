// Environment variables and the PATH search.
#include "platform/environment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// Wraps the process environment and finds a name along PATH. A search rejects names that are paths
// themselves, splits PATH, joins each element to the name in order and returns the first candidate
// accepted.
const char* env_get(const char* name) { return std::getenv(name); }

bool env_set(const char* name, const char* value) { return ::setenv(name, value, 1) == 0; }

std::vector<std::string> env_path_split(const char* path_value) {
  std::vector<std::string> dirs;
  if (path_value == nullptr) return dirs;
  const char* p = path_value;
  for (;;) {
    const char* colon = std::strchr(p, ':');
    std::string dir = colon ? std::string(p, colon) : std::string(p);
    // Leading, trailing and doubled colons each yield an element: "a::b:" gives "a", ".", "b",
    // ".".
    dirs.push_back(dir.empty() ? "." : dir);
    if (colon == nullptr) break;
    p = colon + 1;
  }
  return dirs;
}

std::string env_path_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool env_name_searchable(const char* name) {
  return name != nullptr && *name != '\0' && std::strpbrk(name, "/\\:") == nullptr;
}

std::string env_path_search(const char* name, const std::function<bool(const std::string&)>& accept) {
  if (!env_name_searchable(name)) return "";
  for (const std::string& dir : env_path_split(env_get("PATH"))) {
    std::string candidate = env_path_join(dir, name);
    bool ok;
    if (accept) {
      // The caller's test replaces the regular-file check entirely, so it must itself decide
      // whether the candidate exists.
      ok = accept(candidate);
    } else {
      struct stat st {};
      ok = stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (ok) return candidate;
  }
  return "";
}
