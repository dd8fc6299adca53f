// The dictionary table at start-up, and its compaction: every live record of
// DICCIO is copied, in record order, into a fresh working table AUX$$$,
// which then takes the place of DICCIO.
//
// Replacing the two files safely.  The working table is built whole and
// closed first; only then does a marker file, "AUX$$$.ok", say that it is
// complete.  From that moment the replacement is a roll-forward: each of
// "AUX$$$.dtc" and "AUX$$$.idx" that is still there is renamed over its
// DICCIO file (a rename replaces a file in one step, so each DICCIO file is
// always either the old one or the new one, whole), and the marker goes
// last.  dictionary_open runs the same roll-forward when it finds the
// marker, so a compaction interrupted anywhere leaves, at the next start:
//   - no marker: DICCIO untouched (old data and old index); the working
//     files left behind are deleted by the next compaction;
//   - the marker: the new data and the new index, once the renames that were
//     still missing are done.
// Either way data and index match and no live entry is lost.
//
// A compaction that ends through the error exit before the marker is
// written (most often a disk without room for the copy: error 31) deletes
// the working files and a marker it may have begun on its way out, so that
// they do not keep the room the next word needs.  From the marker on, the
// working files are the new dictionary and the exit leaves them to the
// roll-forward.
//
// Against a crash of the machine as well: the working files are synced
// before the marker exists, and the directory after the marker is created,
// after the renames and after the marker is deleted, so that on the disk
// too the marker never stands beside an incomplete working table and no
// rename is lost behind a later step.
//
// Test seam: when the environment variable DIC_COMPACT_KILL_AT names a step
// ("copy" after the first record copied, "built", "marked", "data",
// "index", "done"), the program kills itself with SIGKILL at that step, so
// that tests can interrupt a compaction at each of its points.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/calls.h"
#include "app/dictionary.h"
#include "app/dictionary_table.h"
#include "app/text.h"
#include "platform/console.h"
#include "platform/file_sync.h"
#include "platform/files.h"

namespace {

constexpr char kWorkData[] = "AUX$$$.dtc";
constexpr char kWorkIndex[] = "AUX$$$.idx";
constexpr char kWorkComplete[] = "AUX$$$.ok";
constexpr char kDictionaryData[] = "DICCIO.dtc";
constexpr char kDictionaryIndex[] = "DICCIO.idx";

// True from the start of the copy until the marker is written: an exit in
// that time abandons the working table.
bool work_table_unfinished = false;

// At the exit (the tables are closed by then): the marker goes first, so
// that it never stands beside a partial working table.
void remove_unfinished_work_table() {
  if (!work_table_unfinished) return;
  work_table_unfinished = false;
  file_delete(kWorkComplete);
  file_delete(kWorkData);
  file_delete(kWorkIndex);
}

// The test seam: dies here when the environment names this step.
void kill_point(const char* step) {
  static const char* const wanted = std::getenv("DIC_COMPACT_KILL_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) std::raise(SIGKILL);
}

// Renames source over target; the target keeps the spelling of an existing
// file of the same name in another letter case.  Error 32 when it fails.
void rename_over(const char* source, const char* target) {
  char resolved[256];
  if (file_resolve_name(target, resolved, sizeof resolved) != 0) error_exit(32);
  if (file_rename(source, resolved) != 0) error_exit(32);
}

// Makes the names of the current directory durable; error 32 when the
// system cannot.
void sync_directory() {
  if (directory_sync(".") != 0) error_exit(32);
}

// The roll-forward of a complete working table over the dictionary.
void replace_dictionary_files() {
  if (file_exists(kWorkData)) rename_over(kWorkData, kDictionaryData);
  kill_point("data");
  if (file_exists(kWorkIndex)) rename_over(kWorkIndex, kDictionaryIndex);
  kill_point("index");
  sync_directory();
  if (file_delete(kWorkComplete) != 0) error_exit(32);
  sync_directory();
  kill_point("done");
}

// Marks the working table complete: its two files are made durable first,
// then an empty file whose existence counts, and its name.
void mark_work_table_complete() {
  if (file_sync(kWorkData) != 0 || file_sync(kWorkIndex) != 0) error_exit(32);
  const FileHandle marker = file_create(kWorkComplete);
  if (marker < 0 || file_close(marker) != 0) error_exit(32);
  sync_directory();
}

// The terminal is brought up to date only when the program waits for a
// key, and compaction waits for none: the counter is sent to it every few
// hundredths of a second, so that the user sees the copy go on.
void show_counter(double record) {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last_shown{};
  say_at(num_to_string(record), 25, 70, lit("ILr"));
  const Clock::time_point now = Clock::now();
  if (now - last_shown >= std::chrono::milliseconds(40)) {
    console_flush();
    last_shown = now;
  }
}

}  // namespace

void dictionary_open() {
  if (file_exists(kWorkComplete)) replace_dictionary_files();
  table_use(&vars.dictionary, lit(kDictionaryName));
  table_use_done();
}

void compact_dictionary() {
  TableDesc* source = &vars.dictionary_sequential;
  table_close(&vars.dictionary);
  file_delete(lit(kWorkData));
  file_delete(lit(kWorkIndex));
  static const bool cleanup_registered = std::atexit(remove_unfinished_work_table) == 0;
  work_table_unfinished = cleanup_registered;
  table_use(source, lit(kDictionaryName));
  table_use(&vars.work_table, lit(kWorkTableName));
  table_use_done();
  record_goto(source, 1);
  while (table_status != 1) {
    if (record_number(source) > record_count(source)) break;
    if (table_status == 0) {  // 2: a deleted record, skipped
      show_counter(record_number(source));
      record_append(&vars.work_table, {field_get_string(&entry_field_sequential)});
      kill_point("copy");
    }
    record_goto(source, record_number(source) + 1);
  }
  table_close(&vars.work_table);
  table_close(source);
  kill_point("built");
  mark_work_table_complete();
  work_table_unfinished = false;
  kill_point("marked");
  replace_dictionary_files();
}
