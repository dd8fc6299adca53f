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
// In a shared directory (dictionary/dictionary_sharing.h) the compaction needs
// the dictionary alone: it holds the header lock of DICCIO.idx once no
// other program has the dictionary open, so that every program that opens
// it meanwhile waits in its open, and lets them in only when the new files
// have their names (their opens then find the new files under them).  When
// another program has the dictionary open nothing changes and line 25 says
// so.  The roll-forward at start-up takes the dictionary alone the same way.
//
// Test seam: when the environment variable DIC_COMPACT_KILL_AT names a step
// ("copy" after the first record copied, "built", "marked", "data",
// "index", "done"), the program kills itself with SIGKILL at that step, so
// that tests can interrupt a compaction at each of its points.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/calls.h"
#include "app/dictionary.h"
#include "app/shared_dictionary.h"
#include "app/text.h"
#include "dictionary/dictionary_sharing.h"
#include "dictionary/dictionary_table.h"
#include "dictionary/table_sharing.h"
#include "platform/console.h"
#include "platform/file_sync.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"

namespace {

// Line 25 when a compaction is refused because another program has the
// dictionary open (with the suffix of show_message).
constexpr char kInUseMessage[] = "El diccionariu ta n'usu";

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
  if (file_resolve_name(target, resolved, sizeof resolved) != 0) error_exit(kErrorCopy);
  if (file_rename(source, resolved) != 0) error_exit(kErrorCopy);
}

// Makes the names of the current directory durable; error 32 when the
// system cannot.
void sync_directory() {
  if (directory_sync(".") != 0) error_exit(kErrorCopy);
}

// The roll-forward of a complete working table over the dictionary.
void replace_dictionary_files() {
  if (file_exists(kWorkData)) rename_over(kWorkData, kDictionaryData);
  kill_point("data");
  if (file_exists(kWorkIndex)) rename_over(kWorkIndex, kDictionaryIndex);
  kill_point("index");
  sync_directory();
  if (file_delete(kWorkComplete) != 0) error_exit(kErrorCopy);
  sync_directory();
  kill_point("done");
}

// Marks the working table complete: its two files are made durable first,
// then an empty file whose existence counts, and its name.
void mark_work_table_complete() {
  if (file_sync(kWorkData) != 0 || file_sync(kWorkIndex) != 0) error_exit(kErrorCopy);
  const FileHandle marker = file_create(kWorkComplete);
  if (marker < 0 || file_close(marker) != 0) error_exit(kErrorCopy);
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

namespace {

// The roll-forward of a shared directory: only with the dictionary alone,
// since a marker beside programs that have the dictionary open is a
// compaction at work, which does the renames itself.
void roll_forward_shared() {
  while (file_exists(kWorkComplete)) {
    DictionaryAlone alone;
    if (sharing_alone_take("", &alone) == SharingResult::kDone) {
      if (file_exists(kWorkComplete)) replace_dictionary_files();
      sharing_alone_release(&alone);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

void dictionary_open() {
  if (sharing_is_on(""))
    roll_forward_shared();
  else if (file_exists(kWorkComplete))
    replace_dictionary_files();
  table_use_as_chosen(&vars.dictionary, lit(kDictionaryName));
  table_use_done();
}

void compact_dictionary() {
  TableDesc* source = &vars.dictionary_sequential;
  table_close(&vars.dictionary);
  DictionaryAlone alone;
  if (dictionary_is_shared() && sharing_alone_take("", &alone) != SharingResult::kDone) {
    // The dictionary opens again at its next use, as after a compaction.
    assign(vars.message_text, lit(kInUseMessage));
    app_call(kAfterCompactRefused, show_message);
    return;
  }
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
  kill_point("built");
  mark_work_table_complete();
  work_table_unfinished = false;
  kill_point("marked");
  // The old files stay open, and so locked, until the new ones have their
  // names: a program waiting for the dictionary gets the old file's lock
  // only then, sees that the name is no longer that file's and waits for
  // the new one, instead of writing its words into a file that is gone.
  replace_dictionary_files();
  table_close(source);
  sharing_alone_release(&alone);
}
