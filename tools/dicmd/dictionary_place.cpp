// The dictionary directory from the environment.
#include "tools/dicmd/dictionary_place.h"

#include <cerrno>
#include <cstring>

#include "platform/file_modes.h"
#include "platform/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/environment.h"

namespace {

// Finds the dictionary directory from the environment, makes it the working directory, and words
// the reasons why it or its files cannot be used. Entering takes the first variable that is set,
// makes the directory if asked, then anchors file access there and changes into it. From then on
// relative names are looked up in that directory, so a path the user typed has to go through
// absolute_path before that. The environment tests count an empty variable as unset, so an empty
// DIC_HOME falls through to the next choice.
bool set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::string dictionary_directory() {
  // DIC_HOME names the directory itself and is used unchanged; the two fallbacks name a parent, to
  // which the dictionary's own part is added.
  if (const char* home = env_get("DIC_HOME"); set(home)) return home;
  if (const char* data = env_get("XDG_DATA_HOME"); set(data)) return env_path_join(data, "dic");
  if (const char* home = env_get("HOME"); set(home)) return env_path_join(home, ".local/share/dic");
  return "";
}

std::string absolute_path(const std::string& path) {
  // With an error code the call reports a failure here instead of throwing; the path then goes
  // back as it was given.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

bool enter_dictionary_directory(bool create, std::string* error) {
  const std::string dir = dictionary_directory();
  if (dir.empty()) {
    *error = "no dictionary directory: set DIC_HOME (or HOME)";
    return false;
  }
  if (create) {
    std::error_code ec;
    // Missing parents are made too. A directory that is there already makes this return false
    // without an error, so ec is tested and not the result.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      *error = "cannot create the dictionary directory " + dir + ": " + ec.message();
      return false;
    }
  }
  // The directory is opened once: every file of the dictionary is found
  // through that descriptor, and the working directory is the same one.
  if (const int r = file_anchor_directory(dir.c_str()); r != 0 || ::fchdir(file_directory_descriptor()) != 0) {
    *error = "cannot enter the dictionary directory " + dir + ": " + std::strerror(r != 0 ? -r : errno);
    // The anchor's result is a negated errno; when it is 0 the step that failed was fchdir, whose
    // reason is in errno.
    return false;
  }
  return true;
}

std::string open_failure(const std::string& name, int result, bool write) {
  // A result of 0 says nothing about the cause, so permissions are looked at as for a refused
  // open; other errors, such as -ENOENT, go straight to the system's reason.
  if (result == -EACCES || result == -EPERM || result == 0) {
    const FileAccessProblem p = file_access_problem(name.c_str(), write);
    if (p.problem) return file_access_problem_text(p);
  }
  // Also reached when no access problem was found: -EACCES then still gives its reason, while 0
  // gives just "cannot open NAME".
  return "cannot open " + name + (result < 0 ? std::string(": ") + file_error_text(result) : std::string());
}

std::string directory_write_problem() {
  const std::string directory = dictionary_directory();
  const FileAccessProblem p = file_access_problem(directory.c_str(), true);
  if (!p.problem) return "";
  return file_access_problem_text(p) + ", the dictionary directory, where the new dictionary is made beside the old";
}

std::string dictionary_write_problem() {
  // The data file is looked at first and the first problem ends the search, so when neither file
  // may be written only the data file is named.
  for (const char* name : {kDictionaryData, kDictionaryIndex}) {
    const FileAccessProblem p = file_access_problem(name, true);
    if (p.problem) return file_access_problem_text(p);
  }
  return "";
}
