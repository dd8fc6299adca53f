// dicmd import: the word pairs of a file added to the dictionary, all or
// nothing.  The new entries are appended to a copy of the dictionary's two
// files, which takes the dictionary's place only once it is complete
// (tools/dicmd/dictionary_writer.h).
//
// In a shared directory the dictionary stays open to the others: the pairs
// are added through the table layer in shared mode, a batch of lines at a
// time under the table lock and as one change (tables/table_change.h), as
// the dictionary program adds a word; a kill, a full disk or a failed
// write loses at most the batch in flight and leaves both files sound.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dictionary/accent_folding.h"
#include "dictionary/dictionary_sharing.h"
#include "dictionary/dictionary_table.h"
#include "dictionary/table_sharing.h"
#include "platform/change_journal.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tables/table_change.h"
#include "tables/table_replace.h"
#include "tables/tables.h"
#include "tools/descom/progress_bar.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_writer.h"
#include "tools/dicmd/entry_record.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/import_lines.h"
#include "tools/dicmd/word_list_install.h"

namespace {

// Fewer new entries than this are written before a bar could say anything.
constexpr size_t kBarFrom = 2000;

// Records appended between two looks at the bar.
constexpr size_t kStep = 4096;
// The longest line an input may have; a longer one refuses the input.
constexpr size_t kLongestInputLine = 1 << 16;
// Lines of an import into a shared directory that go in as one change.
constexpr size_t kLinesPerChange = 256;

TableDesc g_work;
FieldDesc g_work_field;

using CountedText = std::array<Byte, 1 + kEntryWidth>;

template <typename Values>
std::vector<CountedText> counted_texts(const Values& values) {
  std::vector<CountedText> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string_view v = values[i];
    out[i][0] = static_cast<Byte>(v.size());
    std::memcpy(out[i].data() + 1, v.data(), v.size());
  }
  return out;
}

// The input whole, refusing (false, *too_long set) a line longer than
// kLongestInputLine bytes as soon as it is seen, so that an endless line
// (/dev/zero) never fills the memory.
bool read_input(const std::string& path, const std::string& shown, std::string* text, std::string* error,
                bool* too_long) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  size_t n, line = 1, length = 0;
  bool failed = false;
  while (!*too_long && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    // From line end to line end: length counts the bytes of the line so far.
    for (size_t i = 0; i < n;) {
      const auto* end = static_cast<const char*>(std::memchr(buffer + i, '\n', n - i));
      const size_t upto = end == nullptr ? n : static_cast<size_t>(end - buffer);
      length += upto - i;
      if (length > kLongestInputLine) {
        *too_long = true;
        *error = shown + " line " + std::to_string(line) + " is longer than " + std::to_string(kLongestInputLine) +
                 " bytes; nothing stored";
        break;
      }
      if (end == nullptr) break;
      ++line;
      length = 0;
      i = upto + 1;
    }
    text->append(buffer, n);
  }
  if (!*too_long) failed = std::ferror(in) != 0;
  const int saved = errno;
  if (in != stdin) std::fclose(in);
  if (failed) *error = "reading " + path + " failed: " + std::strerror(saved);
  return !failed && !*too_long;
}

// The live values of the dictionary here, read from its data file, by
// their accent-case key: a value that differs from one of them only in the
// case of its accented letters is there already.
std::unordered_set<std::string> present_values() {
  std::unordered_set<std::string> values;
  const EntryLayout layout;
  const DataContents contents = dictionary_data_or_fail(layout);
  for (EntryRecord& e : entry_records_parse(layout, contents))
    if (e.state == RecordState::kLive) values.insert(accent_case_key(e.value));
  return values;
}

// True when the shared table holds the value in some case of its accented
// letters.
bool held_in_some_case(FieldDesc* field, const std::string& value) {
  for (const std::string& spelling : accent_case_spellings(value)) {
    const std::vector<CountedText> text = counted_texts(std::vector<std::string>{spelling});
    record_locate_string(field, text[0].data(), locate_eq);
    if (table_status != 1) return true;
  }
  return false;
}

// The dictionary's file of this extension copied to the working file, made
// new (never through a file or link that is there).
void copy_to_work(const char* extension) {
  const std::string from = std::string(kDictionaryName) + extension;
  const std::string to = std::string(kWorkTableName) + extension;
  const FileHandle in = file_open(from.c_str(), FileAccess::kRead);
  if (in < 0) fail(kExitFailed, "cannot open " + from + ": " + change_error_text(in));
  const FileHandle out = file_create_new(to.c_str());
  if (out < 0) fail(kExitFailed, "cannot make " + to + ": " + change_error_text(out));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const long got = file_read(in, buffer.data(), buffer.size());
    if (got < 0) fail(kExitFailed, "reading " + from + " failed: " + change_error_text(static_cast<int>(got)));
    if (got == 0) break;
    const long put = file_write(out, buffer.data(), static_cast<size_t>(got));
    if (put != got)
      fail(kExitFailed, "writing " + to + " failed: " +
                            change_error_text(put < 0 ? static_cast<int>(put) : -ENOSPC) + "; nothing changed");
  }
  file_close(in);
  if (file_close(out) != 0) fail(kExitFailed, "writing " + to + " failed; nothing changed");
}

// The working table, a copy of the dictionary (or a new, empty table when
// there is none), with the new values appended.
void build_working_table(const std::vector<std::string_view>& values, bool copy) {
  working_table_started();
  if (copy) {
    fatal_activity("copying the dictionary");
    copy_to_work(".dtc");
    copy_to_work(".idx");
  }
  working_table_open(&g_work, &g_work_field);
  const bool bar_wanted = values.size() >= kBarFrom && ::isatty(STDERR_FILENO) == 1;
  ProgressBar bar(stderr, "Importing", values.size());
  size_t done = 0;
  std::vector<CountedText> texts;
  std::vector<ConstCountedString> batch;
  while (done < values.size()) {
    // The first record alone, for the test seam; then in steps of the bar.
    const size_t step = done == 0 ? 1 : std::min(kStep, values.size() - done);
    texts.resize(step);
    batch.clear();
    for (size_t k = 0; k < step; ++k) {
      const std::string_view v = values[done + k];
      texts[k][0] = static_cast<Byte>(v.size());
      std::memcpy(texts[k].data() + 1, v.data(), v.size());
      batch.push_back(texts[k].data());
    }
    record_append_texts(&g_work, batch.data(), batch.size());
    if (done == 0) table_replace_step("copy");
    done += step;
    if (bar_wanted) bar.update(done);
  }
  if (bar_wanted) bar.end_line();
  working_table_close(&g_work);
}

// ", N stored with changes" for the summary, when some were.
std::string changed_summary(const std::vector<ImportLine>& lines) {
  size_t changed = 0;
  for (const ImportLine& l : lines)
    if (l.problem.empty() && !l.changes.empty()) ++changed;
  return changed == 0 ? std::string() : ", " + std::to_string(changed) + " stored with changes";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// The import into a shared dictionary: batch by batch under the table
// lock, each batch one change, skipping the entries another user has
// stored already.
int import_shared(const std::vector<ImportLine>& lines, const std::string& shown) {
  TableDesc table;
  FieldDesc field;
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table_list = &table;
  field_list = &field;
  fatal_activity("adding to the shared dictionary");
  table_use_as_chosen(&table, string_from_text(kDictionaryName));
  const bool bar_wanted = lines.size() >= kBarFrom && ::isatty(STDERR_FILENO) == 1;
  ProgressBar bar(stderr, "Importing", lines.size());
  size_t added = 0, already = 0, refused = 0, done = 0, pairs = 0;
  size_t next = 0;
  while (next < lines.size()) {
    // A batch of lines goes in as one change under one table lock: whole,
    // or (a full disk, a failed write) not at all.
    const size_t first = next;
    const size_t end = std::min(lines.size(), next + kLinesPerChange);
    size_t batch_added = 0, batch_already = 0, batch_pairs = 0;
    table_lock(&table);
    table_change_begin(&table);
    for (; next < end; ++next) {
      const ImportLine& line = lines[next];
      const std::string where = shown + " line " + std::to_string(line.number) + ": ";
      if (!line.problem.empty()) {
        ++refused;
        say_error(where + line.problem + "; not stored");
        continue;
      }
      if (!line.note.empty()) say_error(where + line.note);
      const std::vector<CountedText> texts = counted_texts(line.values);
      bool stored = false;
      for (size_t k = 0; k < texts.size(); ++k) {
        if (!held_in_some_case(&field, line.values[k])) {
          record_append(&table, {texts[k].data()});
          ++batch_added;
          stored = true;
        } else {
          ++batch_already;
        }
      }
      if (stored) ++batch_pairs;
    }
    const ChangeOutcome outcome = table_change_commit(&table);
    table_unlock(&table);
    if (outcome.durable) {
      // The batch is on disk whole; only a step after it failed, which the
      // next program that takes the table lock finishes.
      say_error("storing the pairs from line " + std::to_string(lines[first].number) + " on: " +
                table_change_failure_text(outcome) + "; they are stored all the same (the next program to change " +
                kDictionaryName + " empties its journal)");
    } else if (!outcome.ok()) {
      if (bar_wanted) bar.end_line();
      std::printf("%s: %zu pairs stored (%zu entries added, %zu already there) before line %zu\n", kDictionaryName,
                  pairs, added, already, lines[first].number);
      std::fflush(stdout);
      fail(kExitFailed, "storing the pairs from line " + std::to_string(lines[first].number) + " on failed, " +
                            table_change_failure_text(outcome) + "; nothing of them was stored");
    }
    added += batch_added;
    already += batch_already;
    pairs += batch_pairs;
    if (added > 0) table_replace_step("copy");  // after the first pairs stored
    done = next;
    if (bar_wanted) bar.update(done);
  }
  if (bar_wanted) bar.end_line();
  table_close(&table);
  std::printf("%s: %zu entries added, %zu already there, %zu of %zu lines not stored%s\n", kDictionaryName, added,
              already, refused, lines.size(), changed_summary(lines).c_str());
  if (std::fflush(stdout) != 0) fail(kExitFailed, "writing to standard output failed");
  return refused == 0 ? kExitFound : kExitUsage;
}

}  // namespace

int run_import(const ParsedArguments& args) {
  const long wait = wait_option(args);
  if (args.operands.size() != 1) fail(kExitUsage, "import takes one FILE (see dicmd import --help)");
  const std::string name = args.operands[0];
  const std::string path = name == "-" ? name : absolute_path(name);
  std::string text, error;
  bool too_long = false;
  if (!read_input(path, name == "-" ? std::string("standard input") : name, &text, &error, &too_long))
    fail(too_long ? kExitUsage : kExitFailed, error);
  std::vector<ImportLine> lines = import_lines(text);
  const std::string shown = name == "-" ? std::string("standard input") : name;
  // Accented capitals are stored as the word list stores them, small: an
  // export, which shows them in capitals, comes back as it was.
  for (ImportLine& line : lines)
    for (std::string& v : line.values) v = accent_small(v);

  // All or nothing: a line refused stores nothing, unless --skip-bad; a
  // line that storing would change is refused with --strict, stored with a
  // warning without it.
  const bool strict = args.has("strict"), skip_bad = args.has("skip-bad");
  size_t bad = 0;
  for (ImportLine& line : lines) {
    if (strict && line.problem.empty() && !line.changes.empty()) {
      line.problem = "storing it would change it (" + joined(line.changes) + "), which --strict refuses";
      line.values.clear();
    }
    if (!line.problem.empty()) ++bad;
  }
  if (bad > 0 && !skip_bad) {
    for (const ImportLine& line : lines)
      if (!line.problem.empty())
        say_error(shown + " line " + std::to_string(line.number) + ": " + line.problem);
    std::printf("%s: nothing stored: %zu of %zu lines refused (--skip-bad stores the others)\n", kDictionaryName,
                bad, lines.size());
    std::fflush(stdout);
    return kExitUsage;
  }
  for (const ImportLine& line : lines)
    if (line.problem.empty() && !line.changes.empty())
      say_error(shown + " line " + std::to_string(line.number) + ": stored with changes: " + joined(line.changes));

  if (!enter_dictionary_directory(true, &error)) fail(kExitFailed, error);
  if (!args.has("empty") && dictionary_absent())
    install_word_list("--empty makes a dictionary of the file's words alone");
  if (sharing_is_on("") && dictionary_data_present() && dictionary_index_present())
    return import_shared(lines, shown);
  claim_dictionary(wait);
  const bool existing = dictionary_data_present();
  if (existing != dictionary_index_present())
    fail(kExitDamaged, existing ? std::string(kDictionaryIndex) + " is missing beside " + kDictionaryData +
                                      "; dicmd repair rebuilds it"
                                : std::string(kDictionaryData) + " is missing beside " + kDictionaryIndex);
  std::unordered_set<std::string> present;
  if (existing) present = present_values();
  // The values of the file are looked at where the lines hold them, and go
  // in in the order of the index: each once, those there already left out.
  std::vector<std::string_view> added;
  added.reserve(2 * lines.size());
  size_t already = 0, refused = 0;
  for (const ImportLine& line : lines) {
    if (!line.problem.empty()) {
      ++refused;
      say_error(shown + " line " + std::to_string(line.number) + ": " + line.problem + "; not stored");
      continue;
    }
    if (!line.note.empty()) say_error(shown + " line " + std::to_string(line.number) + ": " + line.note);
    for (const std::string& v : line.values) {
      if (present.count(accent_case_key(v)) == 0)
        added.push_back(v);
      else
        ++already;
    }
  }
  // Byte order (string_view compares its characters as unsigned bytes), as
  // the index compares its keys.
  // A file in that order already (an export) is only looked over.
  if (!std::is_sorted(added.begin(), added.end())) std::sort(added.begin(), added.end());
  const size_t before_unique = added.size();
  added.erase(std::unique(added.begin(), added.end()), added.end());
  already += before_unique - added.size();
  if (!added.empty()) {
    build_working_table(added, existing);
    replace_dictionary();
  }
  std::printf("%s: %zu entries added, %zu already there, %zu of %zu lines not stored%s\n", kDictionaryName,
              added.size(), already, refused, lines.size(), changed_summary(lines).c_str());
  if (std::fflush(stdout) != 0) fail(kExitFailed, "writing to standard output failed");
  // The program ends here: the lines and values of a large file go with
  // the process rather than being freed one by one.
  std::exit(refused == 0 ? kExitFound : kExitUsage);
}
