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
//
// The file is read as a stream (tools/dicmd/import_input.h), a block of
// lines at a time, and only its distinct values are kept
// (tools/dicmd/import_values.h): a file of any size is imported in a
// bounded memory.  A file with kMostRefused refused lines is no word list:
// the reading stops there and nothing is stored.  More distinct values than
// an index can hold stop it too, before anything is written.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/accent_folding.h"
#include "dictionary/dictionary_sharing.h"
#include "dictionary/dictionary_table.h"
#include "dictionary/entry_value.h"
#include "dictionary/table_sharing.h"
#include "isam/format.h"
#include "platform/change_journal.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "runtime/error_numbers.h"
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
#include "tools/dicmd/import_input.h"
#include "tools/dicmd/import_lines.h"
#include "tools/dicmd/import_values.h"
#include "tools/dicmd/word_list_install.h"

namespace {

// Fewer new entries than this are written before a bar could say anything.
constexpr size_t kBarFrom = 2000;

// Records appended between two looks at the bar.
constexpr size_t kStep = 4096;
// Lines of an import into a shared directory that go in as one change.
constexpr size_t kLinesPerChange = 256;
// After this many refused lines the file is read no further.
constexpr size_t kMostRefused = 1000;
// The refused lines named when the reading stopped for them.
constexpr size_t kNamedWhenStopped = 20;
// The remarks (a line stored with changes, without its reverse entry)
// named; the others are counted.
constexpr size_t kMostRemarks = 1000;

// The room of an index: its node numbers run from 0 to isam::kMaxNode, and
// each node holds entries of a key's length and 8 bytes more in its entry
// area (isam/format.h).  Entries that need more bytes than all the nodes
// hold cannot go in; those that need a little less may not either, since
// the branches take nodes and a leaf is never filled to its last byte.
constexpr size_t kIndexNodes = isam::kMaxNode + 1;
constexpr size_t kIndexRoom = kIndexNodes * isam::kEntryArea;

// The bytes of an entry of this value in a leaf: the length byte, the
// index number, the key (the value without its trailing blanks), its NUL,
// the record number and the part byte.
size_t entry_bytes(std::string_view value) {
  const size_t last = value.find_last_not_of(' ');
  return (last == std::string_view::npos ? 0 : last + 1) + 8;
}

// Entries counted with their bytes.
struct EntryFill {
  size_t entries = 0, bytes = 0;
  void add(std::string_view value) {
    ++entries;
    bytes += entry_bytes(value);
  }
};

TableDesc g_work;
FieldDesc g_work_field;
// The table of a shared import, for the message of a full index.
TableDesc* g_shared = nullptr;
// The entries of the dictionary, those the file adds, and of those the
// ones that went in before the index was full; the line of the batch in
// flight of a shared import.
EntryFill g_before, g_new;
size_t g_in = 0, g_line = 0;

std::string thousands(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// What an index holds at most, of entries as long as these on the whole.
std::string index_limit_text(const EntryFill& fill) {
  std::string text = "an index has at most " + thousands(kIndexNodes) + " nodes of " +
                     thousands(isam::kBlockSize) + " bytes (its node numbers reach no further)";
  if (fill.bytes > 0)
    text += ", room for at most " + thousands(kIndexRoom * fill.entries / fill.bytes) + " entries as long as these";
  return text;
}

EntryFill both() {
  return {g_before.entries + g_new.entries, g_before.bytes + g_new.bytes};
}

// The table layer's error exit during an import: a key that could not be
// inserted because the index has no node number left is told as such.
std::string explain_table_error(int number) {
  if (number != kErrorWrite) return "";
  const TableDesc* table = g_shared != nullptr ? g_shared : &g_work;
  if (table->index_handle.next_node < isam::kMaxNode) return "";
  if (g_shared != nullptr)
    return std::string("the index ") + kDictionaryIndex + " is full: " + index_limit_text(g_new) +
           "; the pairs before line " + std::to_string(g_line) + " are stored, the others not";
  return std::string("the index of the new ") + kDictionaryName + " is full after about " + thousands(g_before.entries + g_in) +
         " entries, " + thousands(g_in) + " of the " + thousands(g_new.entries) + " the file adds: " +
         index_limit_text(both()) + "; nothing changed";
}

// What the reading of the file found: its distinct good values, the lines
// refused, the remarks, and (for a shared import) the lines in the order of
// the file, each with the values it brought first.
struct ImportScan {
  ImportValues values;
  size_t lines = 0;         // lines read
  size_t bad = 0;           // lines refused
  size_t values_seen = 0;   // values of the good lines, repeats included
  size_t changed = 0;       // good lines stored with changes
  size_t stopped_at = 0;    // the line after which the reading stopped, or 0
  EntryFill fill;           // the distinct values as entries
  bool full = false;        // more of them than an index has room for
  std::vector<std::string> refusals;  // "line N: why", the first kMostRefused
  std::vector<std::string> remarks;   // the first kMostRemarks
  size_t remarks_left = 0;            // the others
  struct FirstValues {
    size_t line;
    size_t seen_before;          // values of the good lines before it
    std::uint32_t first, count;  // values first .. first + count - 1
  };
  std::vector<FirstValues> firsts;
};

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// Reads the file through, taking its lines apart block by block.  Stops at
// an unreadable input (fails), at kMostRefused refused lines or at more
// distinct values than an index holds.
void scan_input(const std::string& path, const std::string& shown, bool strict, ImportScan* scan) {
  ImportInput input(path, shown);
  std::string block;
  size_t first = 0;
  while (scan->stopped_at == 0 && !scan->full && input.next(&block, &first)) {
    std::vector<ImportLine> lines = import_lines(block, first);
    for (ImportLine& line : lines) {
      scan->lines = line.number;
      const std::string where = shown + " line " + std::to_string(line.number) + ": ";
      if (strict && line.problem.empty() && !line.changes.empty()) {
        line.problem = "storing it would change it (" + joined(line.changes) + "), which --strict refuses";
        line.values.clear();
      }
      if (!line.problem.empty()) {
        scan->refusals.push_back(where + line.problem);
        if (++scan->bad == kMostRefused) {
          scan->stopped_at = line.number;
          break;
        }
        continue;
      }
      if (!line.changes.empty()) ++scan->changed;
      const std::string changes = line.changes.empty() ? "" : "stored with changes: " + joined(line.changes);
      for (const std::string* remark : {&changes, static_cast<const std::string*>(&line.note)}) {
        if (remark->empty()) continue;
        if (scan->remarks.size() < kMostRemarks)
          scan->remarks.push_back(where + *remark);
        else
          ++scan->remarks_left;
      }
      const auto before = static_cast<std::uint32_t>(scan->values.size());
      const size_t seen_before = scan->values_seen;
      for (std::string& v : line.values) {
        // Accented capitals are stored as the word list stores them, small:
        // an export, which shows them in capitals, comes back as it was.
        if (std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
          v = accent_small(v);
        ++scan->values_seen;
        if (scan->values.insert(v).second) scan->fill.add(v);
      }
      const auto after = static_cast<std::uint32_t>(scan->values.size());
      if (after > before) scan->firsts.push_back({line.number, seen_before, before, after - before});
      if (scan->fill.bytes > kIndexRoom) {
        scan->full = true;
        break;
      }
    }
  }
  if (!input.error().empty()) fail(input.too_long() ? kExitUsage : kExitFailed, input.error());
}

// True when the shared table holds the value in some case of its accented
// letters.
bool held_in_some_case(FieldDesc* field, const std::string& value) {
  for (const std::string& spelling : accent_case_spellings(value)) {
    Byte text[1 + kEntryWidth];
    text[0] = static_cast<Byte>(spelling.size());
    std::memcpy(text + 1, spelling.data(), spelling.size());
    record_locate_string(field, text, locate_eq);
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
// there is none), with the new values (counted texts, in key order)
// appended.
void build_working_table(const std::vector<ConstCountedString>& values, bool copy) {
  working_table_started();
  if (copy) {
    fatal_activity("copying the dictionary");
    copy_to_work(".dtc");
    copy_to_work(".idx");
  }
  fatal_activity(std::string("writing the new dictionary ") + kWorkTableName);
  working_table_open(&g_work, &g_work_field);
  const bool bar_wanted = values.size() >= kBarFrom && ::isatty(STDERR_FILENO) == 1;
  ProgressBar bar(stderr, "Importing", values.size());
  size_t done = 0;
  while (done < values.size()) {
    // The first record alone, for the test seam; then in steps of the bar.
    const size_t step = done == 0 ? 1 : std::min(kStep, values.size() - done);
    record_append_texts(&g_work, values.data() + done, step);
    if (done == 0) table_replace_step("copy");
    done += step;
    g_in = done;
    if (bar_wanted) bar.update(done);
  }
  if (bar_wanted) bar.end_line();
  working_table_close(&g_work);
}

// ", N stored with changes" for the summary, when some were.
std::string changed_summary(const ImportScan& scan) {
  return scan.changed == 0 ? std::string() : ", " + std::to_string(scan.changed) + " stored with changes";
}

void say_remarks(const ImportScan& scan) {
  for (const std::string& r : scan.remarks) say_error(r);
  if (scan.remarks_left > 0)
    say_error("and " + std::to_string(scan.remarks_left) + " more remarks of the same kind, not named");
}

// The import into a shared dictionary: batch by batch under the table
// lock, each batch one change, skipping the entries another user has
// stored already.
int import_shared(const ImportScan& scan) {
  TableDesc table;
  FieldDesc field;
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table_list = &table;
  field_list = &field;
  g_shared = &table;
  g_new = scan.fill;
  fatal_activity("adding to the shared dictionary");
  table_use_as_chosen(&table, string_from_text(kDictionaryName));
  const auto& firsts = scan.firsts;
  const bool bar_wanted = firsts.size() >= kBarFrom && ::isatty(STDERR_FILENO) == 1;
  ProgressBar bar(stderr, "Importing", firsts.size());
  size_t added = 0, pairs = 0;
  size_t next = 0;
  while (next < firsts.size()) {
    // A batch of lines goes in as one change under one table lock: whole,
    // or (a full disk, a failed write) not at all.
    const size_t first = next;
    const size_t end = std::min(firsts.size(), next + kLinesPerChange);
    size_t batch_added = 0, batch_pairs = 0;
    g_line = firsts[first].line;
    table_lock(&table);
    table_change_begin(&table);
    for (; next < end; ++next) {
      bool stored = false;
      for (std::uint32_t n = firsts[next].first; n < firsts[next].first + firsts[next].count; ++n) {
        if (!held_in_some_case(&field, std::string(scan.values.text(n)))) {
          record_append(&table, {scan.values.counted(n)});
          ++batch_added;
          stored = true;
        }
      }
      if (stored) ++batch_pairs;
    }
    const ChangeOutcome outcome = table_change_commit(&table);
    table_unlock(&table);
    if (outcome.durable) {
      // The batch is on disk whole; only a step after it failed, which the
      // next program that takes the table lock finishes.
      say_error("storing the pairs from line " + std::to_string(firsts[first].line) + " on: " +
                table_change_failure_text(outcome) + "; they are stored all the same (the next program to change " +
                kDictionaryName + " empties its journal)");
    } else if (!outcome.ok()) {
      if (bar_wanted) bar.end_line();
      std::printf("%s: %zu pairs stored (%zu entries added, %zu already there) before line %zu\n", kDictionaryName,
                  pairs, added, firsts[first].seen_before - added, firsts[first].line);
      std::fflush(stdout);
      fail(kExitFailed, "storing the pairs from line " + std::to_string(firsts[first].line) + " on failed, " +
                            table_change_failure_text(outcome) + "; nothing of them was stored");
    }
    added += batch_added;
    pairs += batch_pairs;
    if (added > 0) table_replace_step("copy");  // after the first pairs stored
    if (bar_wanted) bar.update(next);
  }
  if (bar_wanted) bar.end_line();
  table_close(&table);
  std::printf("%s: %zu entries added, %zu already there, %zu of %zu lines not stored%s\n", kDictionaryName, added,
              scan.values_seen - added, scan.bad, scan.lines, changed_summary(scan).c_str());
  if (std::fflush(stdout) != 0) fail(kExitFailed, "writing to standard output failed");
  return scan.bad == 0 ? kExitFound : kExitUsage;
}

}  // namespace

int run_import(const ParsedArguments& args) {
  const long wait = wait_option(args);
  if (args.operands.size() != 1) fail(kExitUsage, "import takes one FILE (see dicmd import --help)");
  const std::string name = args.operands[0];
  const std::string path = name == "-" ? name : absolute_path(name);
  const std::string shown = name == "-" ? std::string("standard input") : name;
  fatal_explain(explain_table_error);

  // All or nothing: a line refused stores nothing, unless --skip-bad; a
  // line that storing would change is refused with --strict, stored with a
  // warning without it.  The file is read through before anything is
  // installed, claimed or stored.
  const bool strict = args.has("strict"), skip_bad = args.has("skip-bad");
  ImportScan scan;
  scan_input(path, shown, strict, &scan);
  if (scan.full)
    fail(kExitFailed, "reading " + shown + " stopped at line " + std::to_string(scan.lines) +
                          ": its entries so far would not fit in the index, " + index_limit_text(scan.fill) +
                          "; nothing changed");
  if (scan.stopped_at != 0) {
    for (size_t i = 0; i < kNamedWhenStopped; ++i) say_error(scan.refusals[i]);
    std::printf("%s: nothing stored: reading %s stopped at line %zu, after %zu refused lines (the first %zu named)\n",
                kDictionaryName, shown.c_str(), scan.stopped_at, scan.bad, kNamedWhenStopped);
    std::fflush(stdout);
    return kExitUsage;
  }
  if (scan.bad > 0 && !skip_bad) {
    for (const std::string& r : scan.refusals) say_error(r);
    std::printf("%s: nothing stored: %zu of %zu lines refused (--skip-bad stores the others)\n", kDictionaryName,
                scan.bad, scan.lines);
    std::fflush(stdout);
    return kExitUsage;
  }
  for (const std::string& r : scan.refusals) say_error(r + "; not stored");
  say_remarks(scan);

  std::string error;
  if (!enter_dictionary_directory(true, &error)) fail(kExitFailed, error);
  if (!args.has("empty") && dictionary_absent())
    install_word_list("--empty makes a dictionary of the file's words alone");
  if (sharing_is_on("") && dictionary_data_present() && dictionary_index_present()) {
    const std::string lacking = dictionary_write_problem();
    if (!lacking.empty()) fail(kExitFailed, lacking + "; nothing stored");
    return import_shared(scan);
  }
  claim_dictionary(wait);
  const bool existing = dictionary_data_present();
  if (existing != dictionary_index_present())
    fail(kExitDamaged, existing ? std::string(kDictionaryIndex) + " is missing beside " + kDictionaryData +
                                      "; dicmd repair rebuilds it"
                                : std::string(kDictionaryData) + " is missing beside " + kDictionaryIndex);
  // The values there already are left out; the others go in in the order
  // of the index, each once.
  std::vector<bool> present(scan.values.size(), false);
  if (existing) {
    const EntryLayout layout;
    const DataContents contents = dictionary_data_or_fail(layout);
    for (std::int32_t n = 1; n <= contents.records(); ++n) {
      const EntryRecord e = entry_record_parse(layout, contents.slot(n));
      if (e.state != RecordState::kLive) continue;
      g_before.add(e.value);
      // A value that differs from the file's only in the case of its
      // accented letters is there already; the file's are all small.
      const std::uint32_t at = scan.values.find(accent_small(e.value));
      if (at != ImportValues::kNone) present[at] = true;
    }
  }
  std::vector<ConstCountedString> added;
  for (std::uint32_t n = 0; n < scan.values.size(); ++n) {
    if (present[n]) continue;
    added.push_back(scan.values.counted(n));
    g_new.add(scan.values.text(n));
  }
  if (both().bytes > kIndexRoom)
    fail(kExitFailed, std::string(kDictionaryIndex) + " would be full: " + index_limit_text(both()) + ", and " +
                          kDictionaryName + " holds " + thousands(g_before.entries) + " entries while " + shown +
                          " adds " + thousands(g_new.entries) + "; nothing changed");
  // Byte order, as the index compares its keys.
  std::sort(added.begin(), added.end(), [](ConstCountedString a, ConstCountedString b) {
    return std::string_view(reinterpret_cast<const char*>(a + 1), a[0]) <
           std::string_view(reinterpret_cast<const char*>(b + 1), b[0]);
  });
  if (!added.empty()) {
    const std::string lacking = directory_write_problem();
    if (!lacking.empty()) fail(kExitFailed, lacking + "; nothing changed");
    build_working_table(added, existing);
    replace_dictionary();
  }
  std::printf("%s: %zu entries added, %zu already there, %zu of %zu lines not stored%s\n", kDictionaryName,
              added.size(), scan.values_seen - added.size(), scan.bad, scan.lines, changed_summary(scan).c_str());
  if (std::fflush(stdout) != 0) fail(kExitFailed, "writing to standard output failed");
  return scan.bad == 0 ? kExitFound : kExitUsage;
}
