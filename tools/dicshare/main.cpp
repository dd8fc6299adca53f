// dicshare: turns the sharing of a dictionary directory on or off, or tells
// whether it is on (tables/dictionary_sharing.h).  The directory is the
// current one, or the one given with --dir.
//
// Exit codes: 0 done (status: printed); 1 bad command line; 2 refused
// because a program has the dictionary open; 3 a file could not be read or
// written.
#include <cstdio>
#include <cstring>
#include <string>

#include "tables/dictionary_sharing.h"

namespace {

// Reads the command line, then hands the directory to the sharing library and turns its answer
// into one message and an exit code. Errors in the arguments are reported before the library is
// called. The status command asks sharing_is_on and returns at once, while on and off share a
// single path through sharing_set, whose three results map to exit codes 0, 2 and 3.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitInUse = 2;
constexpr int kExitFailed = 3;

void usage(std::FILE* out) {
  std::fputs(
      "Usage: dicshare [--dir DIRECTORY] on|off|status\n"
      "\n"
      "Whether several users may use the dictionary of a directory at once.\n"
      "\n"
      "  on      share it: every program opens the dictionary shared, so that\n"
      "          two or more zelbras add, look up and delete words together\n"
      "  off     back to one user at a time (the usual way)\n"
      "  status  prints \"shared\" or \"not shared\"\n"
      "\n"
      "The choice is the file DICCIO.shr in the directory itself. on and off\n"
      "are refused while any program has the dictionary open.\n"
      "The directory is the current one unless --dir names another.\n"
      "\n"
      "Exit codes: 0 done, 1 bad command line, 2 refused (the dictionary is\n"
      "open in another program), 3 a file could not be read or written.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  const char* command = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Help wins as soon as it is met, so arguments after it are not looked at; a bad argument
    // before it has already ended the run with code 1.
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      usage(stdout);
      return kExitDone;
    }
    // When --dir comes last with no value, this test fails and the leading dash sends it to the
    // error branch. If it is given twice, the last directory counts.
    if (std::strcmp(a, "--dir") == 0 && i + 1 < argc) {
      directory = argv[++i];
    } else if (command == nullptr && a[0] != '-') {
      command = a;
    } else {
      std::fprintf(stderr, "dicshare: unexpected argument \"%s\"; see dicshare --help\n", a);
      return kExitUsage;
    }
  }
  if (command == nullptr) {
    std::fputs("dicshare: say on, off or status; see dicshare --help\n", stderr);
    return kExitUsage;
  }
  // Used for messages only: the library calls get directory itself, which stays empty when no
  // --dir was given.
  const std::string where = directory.empty() ? "this directory" : directory;
  if (std::strcmp(command, "status") == 0) {
    std::puts(sharing_is_on(directory) ? "shared" : "not shared");
    return kExitDone;
  }
  const bool on = std::strcmp(command, "on") == 0;
  // Anything that is neither on nor off must stop here, because on would be false and the word
  // would otherwise act as off.
  if (!on && std::strcmp(command, "off") != 0) {
    std::fprintf(stderr, "dicshare: unknown command \"%s\"; say on, off or status\n", command);
    return kExitUsage;
  }
  std::string why;
  switch (sharing_set(directory, on, &why)) {
    case SharingResult::kDone:
      std::printf("dicshare: the dictionary of %s is %s\n", where.c_str(), on ? "shared" : "not shared");
      return kExitDone;
    case SharingResult::kInUse:
      std::fprintf(stderr, "dicshare: the dictionary of %s is open in another program; close it there first\n",
                   where.c_str());
      return kExitInUse;
    // Leaves the switch for the message below, the one place where the reason in why is printed.
    case SharingResult::kFailed:
      break;
  }
  std::fprintf(stderr, "dicshare: cannot change the sharing of %s: %s\n", where.c_str(), why.c_str());
  return kExitFailed;
}
