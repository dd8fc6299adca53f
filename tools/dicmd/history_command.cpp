// dicmd history and dicmd saved: the user's look-ups, newest first, and the
// words the user saved (dictionary/word_history.h).
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "dictionary/word_forms.h"
#include "dictionary/word_history.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicmd/word_answers.h"

namespace {

// Empty tags give an empty text without a call to reading_in_words, so the --tsv output can print
// this column for a record that has no reading.
std::string reading_words(const std::string& tags) {
  return tags.empty() ? std::string() : reading_in_words(tags, ReadingTongue::kEnglish);
}

// One JSON object on a line of its own. The key "headword" is there only when the word was found,
// and "lemma" and "reading" come together or not at all; the list of saved words passes false and
// never shows them.
std::string json_of(const WordRecord& r, bool with_reading) {
  std::string out = "{\"time\":" + json_string(r.time) + ",\"direction\":" + json_string(r.direction) +
                    ",\"word\":" + json_string(r.typed) + ",\"found\":" + (r.found() ? "true" : "false");
  if (r.found()) out += ",\"headword\":" + json_string(r.headword);
  if (with_reading && !r.lemma.empty())
    out += ",\"lemma\":" + json_string(r.lemma) + ",\"reading\":" + json_string(reading_words(r.reading));
  return out + "}\n";
}

// A short write or a failed flush ends the command with kExitFailed. The flush is tested because
// fwrite may only have filled the buffer, so a full disk would show up no earlier. An empty text
// passes: 0 bytes asked, 0 written.
void write_out(const std::string& out) {
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    fail(kExitFailed, "writing to standard output failed");
}

// Gives -1 when -n is absent, which run_history takes as no limit. As 0 is refused, the result is
// either -1 or at least 1.
long count_option(const ParsedArguments& args) {
  long n = -1;
  if (args.has("n") && (!parse_count(args.value("n"), 1000000000L, &n) || n == 0))
    fail(kExitUsage, "-n wants a whole number of at least 1, not \"" + args.value("n") + "\"");
  return n;
}

// The key under which a word counts once: its direction and the word in
// lower case.
std::string once_key(const WordRecord& r) { return r.direction + "\t" + lower_text(r.typed); }

}  // namespace

int run_history(const ParsedArguments& args) {
  if (!args.operands.empty()) fail(kExitUsage, "history takes no word, only options (see dicmd history --help)");
  const bool not_found = args.has("not-found"), tsv = args.has("tsv"), json = args.has("json");
  if (tsv && json) fail(kExitUsage, "--tsv and --json: choose one");
  const long limit = count_option(args);
  std::vector<WordRecord> records;
  std::string error;
  if (!history_read(&records, &error)) fail(kExitFailed, error);
  std::string out;
  long shown = 0;
  std::unordered_set<std::string> seen;
  // The records are walked from the back, so the order history_read gives decides what comes out
  // first. The limit is tested against the lines put out, not the records looked at.
  for (auto it = records.rbegin(); it != records.rend() && (limit < 0 || shown < limit); ++it) {
    const WordRecord& r = *it;
    // The key goes into the set before found() is asked, so a newer successful look-up also hides
    // the older failures. With "casa" not found and later found, the newer record enters the key
    // and is skipped, and the older one then fails to insert.
    if (not_found) {
      // Each word that found nothing once, the newest look-up of it; a word
      // found since is no longer missing.
      if (!seen.insert(once_key(r)).second || r.found()) continue;
    }
    // Counted after the skipping above: -n 5 with --not-found gives up to five missing words,
    // however many records lie between them.
    ++shown;
    // Tested first, so --json with --not-found still gives whole objects; the import form belongs
    // to --tsv alone.
    if (json) {
      out += json_of(r, true);
    } else if (tsv && not_found) {
      // A line for dicmd import once the translation is filled in: the
      // Castilian word first, then the Asturian one.
      out += r.direction == "spa-ast" ? r.typed + "\t\n" : "\t" + r.typed + "\n";
    } else {
      std::string line = r.time + "\t" + r.direction + "\t" + r.typed + "\t" + r.headword;
      // With --tsv both columns are written even when empty, so each line has the same six fields.
      // The plain form adds a remark in brackets instead, and a lemma takes precedence over "(not
      // found)".
      if (tsv)
        line += "\t" + r.lemma + "\t" + reading_words(r.reading);
      else if (!r.lemma.empty())
        line += "\t(form of " + r.lemma + ": " + reading_words(r.reading) + ")";
      else if (!r.found())
        line += "(not found)";
      out += line + "\n";
    }
  }
  write_out(out);
  return kExitFound;
}

int run_saved(const ParsedArguments& args) {
  const bool json = args.has("json");
  const char* direction = args.has("asturian") ? "ast-spa" : "spa-ast";
  std::string error;
  // No operand at all means the same as "list".
  const std::string action = args.operands.empty() ? "" : args.operands[0];
  if (action.empty() || action == "list") {
    if (args.operands.size() > 1) fail(kExitUsage, "saved list takes no word (see dicmd saved --help)");
    std::vector<WordRecord> records;
    if (!saved_read(&records, &error)) fail(kExitFailed, error);
    std::string out;
    for (const WordRecord& r : records)
      out += json ? json_of(r, false) : r.direction + "\t" + r.typed + "\t" + r.headword + "\n";
    write_out(out);
    return kExitFound;
  }
  if (action != "add" && action != "remove")
    fail(kExitUsage, "saved: unknown action \"" + action + "\"; it takes add WORD, remove WORD, or nothing to list");
  if (args.operands.size() < 2) fail(kExitUsage, "saved " + action + ": which word? (dicmd saved " + action + " WORD)");
  if (action == "remove") {
    std::size_t removed = 0;
    for (std::size_t i = 1; i < args.operands.size(); ++i) {
      std::size_t n = 0;
      // Without --asturian the direction handed over is empty, not the "spa-ast" that stands in
      // the variable.
      if (!saved_remove(args.has("asturian") ? direction : "", args.operands[i], &n, &error)) fail(kExitFailed, error);
      // A word that was not saved is reported and the loop goes on; one removal among several
      // words is enough for kExitFound.
      if (n == 0) say_error("\"" + args.operands[i] + "\" is not among the saved words");
      removed += n;
    }
    return removed > 0 ? kExitFound : kExitNothing;
  }
  std::vector<WordQuestion> questions;
  // Operand 0 is the action, so the words begin at 1. They are gathered first and looked up in a
  // single call.
  for (std::size_t i = 1; i < args.operands.size(); ++i)
    questions.push_back({args.has("asturian") ? kDirectionAsturian : kDirectionCastilian, args.operands[i]});
  std::string place_error;
  // Only add looks words up, so only here is the dictionary directory entered; list and remove
  // have returned before this.
  if (!enter_dictionary_directory(false, &place_error)) fail(kExitFailed, place_error);
  for (const WordAnswer& a : answer_words(questions, false, wait_option(args))) {
    if (!a.record.found()) say_error("\"" + a.record.typed + "\" is not in the dictionary; saved all the same");
    // Words are stored one at a time, so a failure here stops the rest after the earlier ones have
    // already been passed to saved_add.
    if (!saved_add(a.record, &error)) fail(kExitFailed, error);
  }
  return kExitFound;
}
