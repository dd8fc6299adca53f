// dicmd check: prints what is wrong with the dictionary, or one line of
// counts when it is sound.
#include <cstdio>
#include <string>

#include "tools/dicmd/commands.h"
#include "tools/dicmd/consistency_check.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"

namespace {

// Beyond this many findings only their number is told.
constexpr size_t kFindingsShown = 100;

}  // namespace

int run_check(const ParsedArguments& args) {
  if (!args.operands.empty()) fail(kExitUsage, "check takes no argument \"" + args.operands[0] + "\"");
  const long wait = wait_option(args);
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);
  CheckReport report;
  const ReadResult result = read_dictionary(
      [&](const DictionaryView& view) {
        report = check_dictionary(view);
        return ReadAttempt{};
      },
      &error, true, true, wait);
  switch (result) {
    case ReadResult::kRead: break;
    case ReadResult::kBusy: fail(kExitBusy, error);
    case ReadResult::kDamaged: fail(kExitDamaged, error);
    case ReadResult::kNoDictionary:
    case ReadResult::kFailed: fail(kExitFailed, error);
  }
  // Damage first: it is what the reader must see when the list is cut.
  size_t shown = 0, damages = 0;
  for (bool damage : {true, false}) {
    for (const CheckFinding& f : report.findings) {
      if (f.damage != damage) continue;
      if (f.damage) ++damages;
      if (shown++ < kFindingsShown) std::printf("%s: %s\n", f.damage ? "damage" : "note", f.text.c_str());
    }
  }
  if (shown > kFindingsShown) std::printf("... and %zu findings more\n", shown - kFindingsShown);
  if (report.sound()) {
    std::printf("%s: sound: %d entries, %d free records, index of height %d with %d nodes\n", kDictionaryName,
                report.live, report.free_slots, report.index_height, report.index_nodes);
  } else {
    // The total counts what the list above counts, notes included.
    std::printf("%s: damaged: %zu findings, %zu of them damage; dicmd repair rebuilds the index and the free "
                "chain\n",
                kDictionaryName, shown, damages);
  }
  std::fflush(stdout);
  return report.sound() ? kExitFound : kExitDamaged;
}
