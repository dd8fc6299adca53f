// dicmd prune: the clean-up of a dictionary installed before the installer
// left out the word list's fragments of the bilingual dictionary's phrases
// (tools/phrases/apertium_phrases.h). The live records holding a fragment
// value, or its mirror, become free records, every other record stays
// under its number (a pair a user added is never a fragment's value unless
// it is that very pair), and the phrase file DICCIO.frs is written beside
// the dictionary from the installed apertium-spa-ast. Each entry taken out
// is named on standard output, then one line of counts. The records are
// rewritten as repair rewrites them (record_slots.h), through a working
// table that takes the dictionary's place only when complete; with nothing
// to take out the dictionary is not touched. --check only tells, by its
// exit code and without a word, whether there is something to take out:
// the launcher asks the user only then.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary_files.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_writer.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/record_slots.h"
#include "tools/phrases/apertium_phrases.h"

int run_prune(const ParsedArguments& args) {
  const long wait = wait_option(args);
  if (!args.operands.empty()) fail(kExitUsage, "prune takes no argument \"" + args.operands[0] + "\"");
  const bool check = args.has("check");
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);
  ApertiumDictionary apertium;
  if (!apertium_dictionary_read(apertium, &error)) {
    if (check) return kExitFailed;
    fail(kExitFailed, error + "; nothing changed");
  }
  if (!check) claim_dictionary(wait);
  if (!dictionary_data_present())
    fail(kExitFailed, std::string("there is no dictionary here (") + kDictionaryData + " is missing); nothing to prune");

  const std::set<EntryValue> fragments = fragment_values(apertium);
  bool partial = false;
  std::vector<Slot> slots = read_slots(&partial);
  size_t pairs = 0, entries = 0;
  std::string named;
  for (Slot& s : slots) {
    if (!s.keep || !fragments.count(s.value)) continue;
    s.keep = false;
    ++entries;
    if (s.value[0] == kDirectionCastilian) ++pairs;
    EntryText e;
    if (entry_text_from_value(s.value, &e))
      named += "removed: " + std::string(e.direction->name) + "\t" + e.headword + "\t" + e.translation + "\n";
  }
  if (check) return entries > 0 ? kExitFound : kExitNothing;
  if (entries > 0) {
    build_working_table(slots);
    replace_dictionary();
  }
  std::vector<uint8_t> bytes;
  const PhraseBook book = apertium_phrase_book(apertium);
  phrase_file_encode(book, bytes);
  PhraseBook written;
  phrase_file_decode(bytes.data(), bytes.size(), written);
  if (!phrase_file_put(bytes, &error))
    fail(kExitFailed, error + (entries > 0 ? " (the fragments are removed)" : ""));

  std::fputs(named.c_str(), stdout);
  std::printf("%s: pruned: %zu fragment pairs removed (%zu entries); %s: %zu phrases spa-ast, %zu ast-spa\n",
              kDictionaryName, pairs, entries, kPhraseFile, written.count(kDirectionCastilian),
              written.count(kDirectionAsturian));
  if (std::fflush(stdout) != 0) fail(kExitFailed, "writing to standard output failed");
  return kExitFound;
}
