// dicmd share: whether a team may use the dictionary directory at once.
#include <cstdio>
#include <string>

#include "dictionary/dictionary_sharing.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/word_list_install.h"

// Tells whether the dictionary directory is shared, or switches sharing on or off. The arguments
// are checked before the directory is entered, so a mistyped word has no effect on it. For "on", a
// missing dictionary is installed before sharing is set, unless --empty is given.
int run_share(const ParsedArguments& args) {
  if (args.operands.size() != 1) fail(kExitUsage, "share takes one argument: on, off or status");
  const std::string& what = args.operands[0];
  const bool status = what == "status";
  if (!status && what != "on" && what != "off")
    fail(kExitUsage, "share: unknown argument \"" + what + "\"; say on, off or status");
  std::string error;
  const bool on = what == "on";
  if (args.has("empty") && !on) fail(kExitUsage, "--empty goes with share on alone");
  if (!enter_dictionary_directory(!status, &error)) fail(kExitFailed, error);
  const std::string directory = dictionary_directory();
  // Both answers return the same exit code, so a script has to read the printed word to tell them
  // apart.
  if (status) {
    std::puts(sharing_is_on("") ? "shared" : "not shared");
    return kExitFound;
  }
  // A team shares the dictionary its members would each have started
  // with: into a directory without one the word list goes first.
  if (on && !args.has("empty") && dictionary_absent())
    install_word_list("--empty shares the directory without a dictionary");
  std::string why;
  // fail does not return, so the cases that call it cannot run on into the next. kFailed leaves
  // the switch for the general message below, which, like the refusal, adds the reason sharing_set
  // left in why.
  switch (sharing_set("", on, &why)) {
    case SharingResult::kDone:
      std::printf("the dictionary in %s is %s\n", directory.c_str(), on ? "shared" : "not shared");
      return kExitFound;
    case SharingResult::kInUse:
      fail(kExitBusy, "the dictionary in " + directory + " is open in another program; close it there first");
    case SharingResult::kUnsafe:
      fail(kExitFailed, "sharing refused in " + directory + ": " + why);
    case SharingResult::kFailed: break;
  }
  fail(kExitFailed, "cannot change the sharing of " + directory + ": " + why);
}
