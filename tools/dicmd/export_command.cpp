// dicmd export: every entry of both directions, as tab-separated text, as
// two dictd databases or as two StarDict dictionaries; and beside them,
// where the dictionary directory has its phrase file, the phrases as
// databases of their own (phrase_export.h), in the same set of files.
#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/real_initial.h"
#include "dictionary/word_history.h"
#include "platform/process.h"
#include "tools/dicmd/anki_format.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictd_format.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/entry_walk.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicmd/output_file.h"
#include "tools/dicmd/phrase_export.h"
#include "tools/dicmd/stardict_format.h"
#include "tools/dicmd/tsv_format.h"
#include "tools/dicmd/word_answers.h"
#include "tools/dicmd/headword_spellings.h"

namespace {

// A file of the set written, or the program ends, leaving every file as
// it was.
void write_or_fail(OutputSet& set, const std::string& path, const std::string& bytes) {
  std::string error;
  if (set.write(path, bytes, &error)) return;
  set.discard();
  fail(kExitFailed, error + "; no file of the export changed");
}

void put_in_place_or_fail(OutputSet& set) {
  std::string error;
  if (set.put_in_place(&error)) return;
  set.discard();
  fail(kExitFailed, error);
}

// Compresses the .dict of the set into a .dict.dz with dictzip when it is
// installed (the server reads either); the other form goes once the set is
// in place.
void compress_dict(OutputSet& set, const std::string& path) {
  const std::string temporary = set.temporary_of(path);
  if (process_find_program("dictzip").empty()) {
    set.remove_after(path + ".dz");
    return;
  }
  const char* const arguments[] = {"-f", temporary.c_str(), nullptr};
  if (process_start_program("dictzip", arguments) != 0) {
    set.discard();
    fail(kExitFailed, "dictzip could not compress " + path + "; no file of the export changed");
  }
  set.replace_temporary(path, path + ".dz", temporary + ".dz");
  set.remove_after(path);
}

// The real initial of each entry's headword where it was made plain: as
// its mirror entry tells it, else as the word list spells the pair.
std::vector<unsigned char> real_initials(const std::vector<std::string>& values, const RealSpellings& real) {
  SortedValuesIndex index(values);
  std::vector<unsigned char> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    out[i] = mirror_initial(index, values[i]);
    if (out[i] == 0) out[i] = real.initial_of(values[i]);
  }
  return out;
}

// Both databases in place together, each data file before its index.
void export_dictd(const std::vector<std::string>& values, const PhraseBook& phrases, const std::string& to,
                  const RealSpellings& real) {
  OutputSet set;
  const std::vector<unsigned char> initials = real_initials(values, real);
  const auto put = [&](const std::string& base, const DictdDatabase& db) {
    write_or_fail(set, base + ".dict", db.data);
    compress_dict(set, base + ".dict");
    write_or_fail(set, base + ".index", db.index);
  };
  for (const Direction& d : kDirections)
    put(to + "/" + d.name, dictd_database(group_by_headword(values, d.letter, initials), d, real));
  if (!phrases.phrases.empty())
    for (const Direction& d : kDirections)
      put(to + "/" + phrase_database_name(d),
          dictd_phrase_database(phrase_groups(phrases, d), phrase_short_description(d), phrase_description(d, phrases)));
  put_in_place_or_fail(set);
}

void export_stardict(const std::vector<std::string>& values, const PhraseBook& phrases, const std::string& to,
                     const RealSpellings& real) {
  OutputSet set;
  const std::vector<unsigned char> initials = real_initials(values, real);
  const auto put = [&](const std::string& name, const StardictDictionary& sd) {
    const std::string dir = to + "/" + name;
    std::string error;
    if (!make_directory(dir, &error)) {
      set.discard();
      fail(kExitFailed, error);
    }
    const std::string base = dir + "/" + name;
    write_or_fail(set, base + ".dict", sd.dict);
    write_or_fail(set, base + ".idx", sd.idx);
    write_or_fail(set, base + ".syn", sd.syn);
    write_or_fail(set, base + ".ifo", sd.ifo);
  };
  for (const Direction& d : kDirections)
    put(d.name, stardict_dictionary(group_by_headword(values, d.letter, initials), d, real));
  if (!phrases.phrases.empty())
    for (const Direction& d : kDirections)
      put(phrase_database_name(d), stardict_phrase_dictionary(phrase_groups(phrases, d), phrase_short_description(d),
                                                              phrase_description(d, phrases)));
  put_in_place_or_fail(set);
}

// The phrases as tab-separated text, as the entries: direction TAB
// headword TAB translation.
std::string phrase_tsv(const PhraseBook& phrases) {
  std::string text;
  for (const Phrase& p : phrases.phrases)
    text += std::string(direction_of_letter(p.direction)->name) + "\t" + p.headword + "\t" + p.translation + "\n";
  return text;
}

// The flashcards of the saved words or of the history: each word once (the
// history's newest look-up of it), in the order first saved or met.
void export_anki(const ParsedArguments& args, const std::string& to, long wait) {
  const bool history = args.has("history");
  std::vector<WordRecord> records;
  std::string error;
  if (!(history ? history_read(&records, &error) : saved_read(&records, &error))) fail(kExitFailed, error);
  std::vector<WordQuestion> questions;
  std::vector<std::string> seen;
  for (const WordRecord& r : records) {
    const std::string key = r.direction + "\t" + lower_text(r.typed);
    bool again = false;
    for (const std::string& s : seen) again = again || s == key;
    if (again || (history && !r.found())) continue;
    seen.push_back(key);
    questions.push_back({r.direction == "ast-spa" ? kDirectionAsturian : kDirectionCastilian, r.typed});
  }
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);
  const std::vector<WordAnswer> answers = answer_words(questions, false, wait);
  if (!make_directory(to, &error)) fail(kExitFailed, error);
  OutputSet set;
  const std::string path = to + (history ? "/dic-history.txt" : "/dic-saved.txt");
  write_or_fail(set, path, anki_text(answers));
  put_in_place_or_fail(set);
  std::size_t notes = 0;
  for (const WordAnswer& a : answers) notes += a.record.found() ? 1 : 0;
  say_error(std::to_string(notes) + " notes written to " + path);
}

}  // namespace

int run_export(const ParsedArguments& args) {
  const std::string format = args.has("format") ? args.value("format") : "tsv";
  if (format != "tsv" && format != "dictd" && format != "stardict" && format != "anki")
    fail(kExitUsage, "unknown format \"" + format + "\" (tsv, dictd, stardict or anki)");
  if ((args.has("saved") || args.has("history")) && format != "anki")
    fail(kExitUsage, "--saved and --history go with --format anki");
  if (args.has("saved") && args.has("history")) fail(kExitUsage, "--saved or --history: choose one");
  if (!args.operands.empty()) fail(kExitUsage, "export takes no argument \"" + args.operands[0] + "\"");
  if (format != "tsv" && !args.has("to")) fail(kExitUsage, "--format " + format + " needs --to DIR");
  const std::string to = args.has("to") ? absolute_path(args.value("to")) : "";
  const long wait = wait_option(args);
  if (format == "anki") {
    export_anki(args, to, wait);
    return kExitFound;
  }
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);

  std::vector<std::string> values;
  fail_unless_read(read_dictionary([&](const DictionaryView& view) { return walk_entries(view, &values); }, &error,
                                   false, true, wait),
                   error);
  PhraseBook phrases;
  if (!phrase_file_read(phrases, &error) && !error.empty()) say_error(error + "; the phrases are not exported");
  if (!to.empty() && !make_directory(to, &error)) fail(kExitFailed, error);
  if (format == "tsv") {
    const std::string text = tsv_text(values);
    if (!to.empty()) {
      OutputSet set;
      write_or_fail(set, to + "/dic.tsv", text);
      if (!phrases.phrases.empty()) write_or_fail(set, to + "/phrases.tsv", phrase_tsv(phrases));
      put_in_place_or_fail(set);
    } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      fail(kExitFailed, "writing to standard output failed");
    }
  } else {
    // The real spellings of the installed words, where the word list is
    // at hand; without it the stored ones alone find the entries, and the
    // user is told so.
    RealSpellings real;
    std::string problem;
    if (!real.load(word_list_index_path(), word_list_data_path(), &problem))
      say_error("the word list's spellings are left out (" + problem +
                "): an accented initial or a cut headword is found only as stored (ARBOL, not \u00e1rbol); "
                "DIC_FREEDICT_DIR names the folder of freedict-spa-ast.index");
    if (format == "dictd")
      export_dictd(values, phrases, to, real);
    else
      export_stardict(values, phrases, to, real);
  }
  return kExitFound;
}
