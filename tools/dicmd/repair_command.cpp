// dicmd repair: a new index and a new free chain built from the records of
// the data file.  Every record that reads back sound is written to the
// working table under its own record number; every other slot becomes a
// free record there (a placeholder appended, then deleted, so that the
// table layer itself chains it).  The working table then takes the
// dictionary's place (tools/dicmd/dictionary_writer.h).
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/dictionary_table.h"
#include "platform/files.h"
#include "tables/table_replace.h"
#include "tables/tables.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_writer.h"
#include "tools/dicmd/entry_record.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/record_slots.h"
#include "tools/dicmd/word_list_install.h"

int run_repair(const ParsedArguments& args) {
  const long wait = wait_option(args);
  if (!args.operands.empty()) fail(kExitUsage, "repair takes no argument \"" + args.operands[0] + "\"");
  std::string error;
  // Into a directory without a dictionary the word list goes first, which
  // is then repaired as any dictionary: a user who asks for a repair of
  // nothing gets the dictionary the first start would have made, checked.
  if (!enter_dictionary_directory(true, &error)) fail(kExitFailed, error);
  if (dictionary_absent()) install_word_list("");
  claim_dictionary(wait);
  if (!dictionary_data_present())
    fail(kExitFailed, std::string("there is no dictionary here (") + kDictionaryData + " is missing); nothing to repair");

  const std::string lacking = directory_write_problem();
  if (!lacking.empty()) fail(kExitFailed, lacking + "; nothing changed");
  bool partial = false;
  const std::vector<Slot> slots = read_slots(&partial);
  build_working_table(slots);
  replace_dictionary();

  size_t kept = 0, lost = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].keep) {
      ++kept;
    } else if (!slots[i].problem.empty()) {
      ++lost;
      std::printf("not kept: record %zu: %s\n", i + 1, slots[i].problem.c_str());
    }
  }
  if (partial) std::printf("not kept: the partial slot at the end of %s\n", kDictionaryData);
  std::printf("%s: repaired: %zu entries kept, %zu unsound records not kept, %zu free records\n", kDictionaryName,
              kept, lost, slots.size() - kept);
  if (std::fflush(stdout) != 0) fail(kExitFailed, "writing to standard output failed");
  return kExitFound;
}
