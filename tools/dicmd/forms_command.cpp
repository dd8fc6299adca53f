// dicmd forms: the inflection of a headword and of its translation, side by
// side, from the generators of the two languages (dictionary/word_forms.h).
// The word is looked up as dicmd look takes it, without near spellings: a
// headword (as typed or with its accents folded) or a form of one.  Each
// entry found gives one block: its headword and translation, then one line
// a reading: the reading in words, the form, the translation's form.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dictionary/lookup.h"
#include "dictionary/word_forms.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/form_index_refresh.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicmd/view_entry_index.h"

namespace {

struct Block {
  std::string headword;     // UTF-8 as stored
  std::string translation;  // UTF-8 as stored
  std::string lemma;        // what the generator inflects
};

std::string block_text(const Block& b, Language language) {
  // In proper capitals (CAMIÓN), as look shows the entry.
  std::string out = shown_text(b.headword) + "\t" + shown_text(b.translation) + "\n";
  const std::vector<InflectionRow> rows = inflection(language, b.lemma);
  const bool one_word = b.translation.find(' ') == std::string::npos;
  const std::vector<InflectionRow> other =
      one_word ? inflection_like(other_language(language), b.translation, rows) : std::vector<InflectionRow>{};
  for (size_t i = 0; i < rows.size(); ++i)
    out += reading_in_words(rows[i].tags, ReadingTongue::kEnglish) + "\t" + rows[i].form + "\t" +
           (i < other.size() ? other[i].form : std::string()) + "\n";
  return out;
}

}  // namespace

int run_forms(const ParsedArguments& args) {
  const char direction = args.has("asturian") ? kDirectionAsturian : kDirectionCastilian;
  const Language language = headword_language(direction);
  const long wait = wait_option(args);
  if (args.operands.size() != 1) fail(kExitUsage, "forms takes one word");
  std::string word, typed;
  if (!lookup_word_from_typed(args.operands[0], TextCoding::kUtf8, &word, &typed))
    fail(kExitUsage, "the word \"" + args.operands[0] + "\" is not UTF-8 text");
  if (word.empty()) fail(kExitUsage, "an empty word has no forms: give a headword");
  std::string why;
  if (!word_forms_available(language, &why) || !word_forms_available(other_language(language), &why))
    fail(kExitFailed, why);
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);
  refresh_form_index(wait);

  std::vector<Block> blocks;
  const ReadResult result = read_dictionary(
      [&](const DictionaryView& view) {
        blocks.clear();
        ViewEntryIndex index(view);
        LookupOptions options;
        options.near = false;
        options.prefix_limit = 0;
        options.typed = typed;
        const LookupResult r = dictionary_lookup(index, direction, word, options);
        std::set<std::string> seen;
        for (const LookupAnswer& a : r.answers) {
          if (a.match != MatchKind::kExact && a.match != MatchKind::kFolded && a.match != MatchKind::kForm) continue;
          if (!seen.insert(a.value).second) continue;
          EntryText e;
          if (!entry_text_from_value(a.value, &e)) continue;
          blocks.push_back({e.headword, e.translation, a.match == MatchKind::kForm ? a.lemma : e.headword});
        }
        ReadAttempt attempt;
        attempt.sound = index.sound();
        attempt.problem = index.problem();
        return attempt;
      },
      &error, false, true, wait);
  fail_unless_read(result, error);
  std::string out;
  for (const Block& b : blocks) out += (out.empty() ? "" : "\n") + block_text(b, language);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    fail(kExitFailed, "writing the forms failed");
  if (blocks.empty())
    say_error("nothing found for \"" + args.operands[0] + "\" in " +
              (direction == kDirectionAsturian ? "ast-spa" : "spa-ast") + ": no entry of that word or of a lemma of it");
  return blocks.empty() ? kExitNothing : kExitFound;
}
