// dicmd look: the answers of the dictionary's look-up (dictionary/lookup.h)
// for each word: its entries as typed and with accents folded, those of its
// lemmas, the entries that begin with it, near spellings where nothing is
// found; after them the phrases of the phrase file that hold the word
// (dictionary/phrase_file.h), a source of their own, marked as such.
// --strict gives the entries that begin with the word as typed alone,
// --exact the word's own entries alone, neither with phrases.  The index is
// read through the unlocked reader (dictionary_reader.h).
// Each word goes into the user's history with the headword it reached.
#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/lookup.h"
#include "dictionary/phrase_file.h"
#include "dictionary/real_initial.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/form_index_refresh.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicmd/view_entry_index.h"
#include "tools/dicmd/word_answers.h"

namespace {

struct LookRequest {
  char direction = kDirectionCastilian;
  std::string word;  // CP850, as the look-up takes it
  std::string typed;  // CP850, whole and as typed (LookupOptions::typed)
  std::string typed_utf8;  // as given, for the history
  bool exact = false;
  bool strict = false;
  long limit = -1;   // -1: no cap
};

// The answers of one request, as the options want them.
std::vector<LookupAnswer> answers_for(EntryIndex& index, const LookRequest& request, std::string* forms_off) {
  LookupOptions options;
  options.strict = request.strict;
  options.typed = request.typed;
  if (request.limit >= 0 && !request.exact) options.prefix_limit = static_cast<std::size_t>(request.limit);
  LookupResult r = dictionary_lookup(index, request.direction, request.word, options);
  if (forms_off->empty()) *forms_off = r.forms_off;
  std::vector<LookupAnswer> out;
  for (LookupAnswer& a : r.answers) {
    if (request.exact) {
      const bool whole = request.strict ? entry_headword(a.value) == request.word
                                        : (a.match == MatchKind::kExact || a.match == MatchKind::kFolded);
      if (!whole) continue;
    }
    if (request.limit >= 0 && static_cast<long>(out.size()) >= request.limit) break;
    out.push_back(std::move(a));
  }
  return out;
}

// How a text line marks an answer that was not found by its beginning.
std::string mark_of(const LookupAnswer& a) {
  switch (a.match) {
    case MatchKind::kFolded: return "(folded)";
    case MatchKind::kForm: return "(form of " + a.lemma + ": " + reading_in_words(a.reading, ReadingTongue::kEnglish) + ")";
    case MatchKind::kNear: return "(near)";
    default: return "";
  }
}

void print_answer(const LookupAnswer& a, bool json, std::string* out) {
  EntryText e;
  if (!entry_text_from_value(with_initial(a.value, a.initial), &e)) return;
  // Shown in proper capitals (CAMIÓN), as the dictionary program shows it,
  // with the real initial its mirror tells (ÁRBOL for the stored ARBOL).
  e.headword = shown_text(e.headword);
  e.translation = shown_text(e.translation);
  if (json) {
    *out += "{\"direction\":" + json_string(e.direction->name) + ",\"headword\":" + json_string(e.headword) +
            ",\"translation\":" + json_string(e.translation) + ",\"match\":" + json_string(match_kind_name(a.match));
    if (a.match == MatchKind::kForm)
      *out += ",\"lemma\":" + json_string(a.lemma) +
              ",\"reading\":" + json_string(reading_in_words(a.reading, ReadingTongue::kEnglish));
    *out += "}\n";
  } else {
    const std::string mark = mark_of(a);
    *out += e.headword + "\t" + e.translation + (mark.empty() ? "" : "\t" + mark) + "\n";
  }
}

// A phrase holding the word, after the entries.
void print_phrase(const Phrase& p, const std::string& source, bool json, std::string* out) {
  const Direction* direction = direction_of_letter(p.direction);
  if (json) {
    *out += "{\"direction\":" + json_string(direction->name) + ",\"headword\":" + json_string(p.headword) +
            ",\"translation\":" + json_string(p.translation) + ",\"match\":\"phrase\",\"source\":" +
            json_string(source) + "}\n";
  } else {
    *out += p.headword + "\t" + p.translation + "\t(phrase)\n";
  }
}

}  // namespace

int run_look(const ParsedArguments& args) {
  LookRequest base;
  base.direction = args.has("asturian") ? kDirectionAsturian : kDirectionCastilian;
  base.exact = args.has("exact");
  base.strict = args.has("strict");
  if (args.has("n") && !parse_count(args.value("n"), 1000000000L, &base.limit))
    fail(kExitUsage, "-n wants a whole number, not \"" + args.value("n") + "\"");
  if (base.limit == 0) fail(kExitUsage, "-n 0 would show nothing: give at least 1");
  const bool json = args.has("json");
  const long wait = wait_option(args);

  std::vector<LookRequest> requests;
  for (const std::string& word : args.operands) {
    LookRequest r = base;
    r.typed_utf8 = word;
    if (!lookup_word_from_typed(word, TextCoding::kUtf8, &r.word, &r.typed))
      fail(kExitUsage, "the word \"" + word + "\" is not UTF-8 text");
    if (r.word.empty()) fail(kExitUsage, "an empty word would match every entry: give the beginning of one");
    requests.push_back(r);
  }
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);
  if (!base.strict) refresh_form_index(wait);

  std::vector<std::vector<LookupAnswer>> found(requests.size());
  std::string forms_off;
  const ReadResult result = read_dictionary(
      [&](const DictionaryView& view) {
        ReadAttempt a;
        ViewEntryIndex index(view);
        for (size_t i = 0; i < requests.size() && a.sound; ++i) {
          found[i].clear();
          if (requests[i].word.empty()) continue;
          found[i] = answers_for(index, requests[i], &forms_off);
          a.sound = index.sound();
          a.problem = index.problem();
        }
        return a;
      },
      &error, false, true, wait);
  fail_unless_read(result, error);
  if (!forms_off.empty()) say_error(forms_off);
  std::vector<WordRecord> looked_up;
  for (size_t i = 0; i < requests.size(); ++i)
    looked_up.push_back(record_of_lookup(requests[i].direction, requests[i].typed_utf8, found[i]));
  keep_in_history(looked_up);
  PhraseBook phrases;
  if (!base.exact && !base.strict) {
    std::string problem;
    if (!phrase_file_read(phrases, &problem) && !problem.empty()) say_error(problem + "; no phrases are shown");
  }
  std::string out;
  bool any = false;
  for (size_t i = 0; i < requests.size(); ++i) {
    for (const LookupAnswer& a : found[i]) print_answer(a, json, &out);
    size_t shown = found[i].size();
    for (const Phrase* p : phrases.with_word(requests[i].direction, requests[i].word)) {
      if (requests[i].limit >= 0 && static_cast<long>(shown) >= requests[i].limit) break;
      print_phrase(*p, phrases.source, json, &out);
      ++shown;
    }
    any = any || shown > 0;
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    fail(kExitFailed, "writing the entries failed");
  if (!any) {
    std::string words;
    for (const std::string& word : args.operands) words += (words.empty() ? "\"" : ", \"") + word + "\"";
    say_error("nothing found for " + words + " in " + (args.has("asturian") ? "ast-spa" : "spa-ast") +
              (base.exact ? " (--exact)" : base.strict ? " (--strict)" : ""));
  }
  return any ? kExitFound : kExitNothing;
}
