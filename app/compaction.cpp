// The dictionary table at start-up, and its compaction: every live record of
// DICCIO is copied, in record order, into a fresh working table AUX$$$,
// which then takes the place of DICCIO through tables/table_replace.h (the
// protocol, and its test seam, that the shell commands' import and repair
// use too).  dictionary_open finishes a replacement that a kill or a crash
// left marked, so that at the next start data and index match and no live
// entry is lost.
//
// A compaction that ends through the error exit before the marker is
// written (most often a disk without room for the copy: error 31) deletes
// the working files on its way out, so that they do not keep the room the
// next word needs.  From the marker on, the working files are the new
// dictionary and the exit (error 32 when a rename or a sync fails) leaves
// them to the roll-forward of the next start.
//
// In a shared directory (dictionary/dictionary_sharing.h) the compaction needs
// the dictionary alone: it holds the header lock of DICCIO.idx once no
// other program has the dictionary open, so that every program that opens
// it meanwhile waits in its open, and lets them in only when the new files
// have their names (their opens then find the new files under them).  When
// another program has the dictionary open nothing changes and line 25 says
// so.  The roll-forward at start-up takes the dictionary alone the same way.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <cstdlib>
#include <thread>

#include "app/calls.h"
#include "app/dictionary.h"
#include "app/shared_dictionary.h"
#include "app/text.h"
#include "dictionary/dictionary_recovery.h"
#include "dictionary/dictionary_sharing.h"
#include "dictionary/dictionary_table.h"
#include "dictionary/table_sharing.h"
#include "platform/console.h"
#include "platform/file_modes.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"
#include "tables/table_replace.h"

namespace {

// Line 25 when a compaction is refused because another program has the
// dictionary open (with the suffix of show_message).
constexpr char kInUseMessage[] = "El diccionariu ta n'usu";
// Line 25 of the first main screen of a shared dictionary on a file system
// where sharing can lose entries (dictionary_sharing.h): before anything is
// written; ./dic share on names what to set there.
constexpr char kUnsafeShareNote[] = " Equi compartir el diccionariu pue perder pallabres: ./dic share on diz por que";

// The working files from the start of the copy until the marker is
// written: an exit in that time abandons them.
OwnWorkingFiles work_table_unfinished;

// At the exit (the tables are closed by then, and with them the hold of the
// dictionary: another program may have made working files of its own
// since, which stay).  Nothing more can be told of a failure here: the next
// program that has the dictionary alone deletes what stays.
void remove_unfinished_work_table() { table_replace_delete_own(kWorkTableName, &work_table_unfinished); }

// The end of the program through the error exit when a step of the
// replacement failed.
void check(const ReplaceResult& r) {
  if (!r.ok()) error_exit(r.error);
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

// A dictionary file this user may not open ends the program with the error
// exit's number for a file that cannot be opened, but with what is lacking
// on line 25 instead of the bare number: it is a matter of permissions, not
// of damage.
// A dictionary this user may read but not change (its files, or the
// directory where a change writes its journal and a compaction its copy)
// opens for look-ups alone; line 25 of the main screen says so and why.
Byte read_only_note[81];

void choose_read_only() {
  std::string why;
  for (const char* name : {kDictionaryData, kDictionaryIndex}) {
    char resolved[4096];
    if (file_resolve_name(name, resolved, sizeof resolved) != 0) return;  // none yet: it is created
    if (why.empty() && file_access_problem(resolved, true).lacks_write) why = name;
  }
  if (why.empty() && !file_directory_writable(".")) why = "equ\xA1";
  if (why.empty()) return;
  tables_read_only(true);
  dictionary_read_only = true;
  // 80 characters at most: the file names are 10 long.
  const std::string text = " Nam\xA0s pa consultar: " + why + " nun se pue escribir; nun s'amiesta nin se borra.";
  string_assign(read_only_note, string_from_text(text.c_str()), 80);
}

void refuse_unreadable_dictionary() {
  for (const char* name : {kDictionaryData, kDictionaryIndex}) {
    char resolved[4096];
    if (file_resolve_name(name, resolved, sizeof resolved) != 0) continue;
    // Only what keeps it from being read: one that cannot be written opens
    // for look-ups.
    const FileAccessProblem p = file_access_problem(resolved, false);
    if (!p.problem) continue;
    std::string text = std::string("  Sin permiso para ") +
                       (p.directory                      ? "entrar en el directorio de "
                        : p.lacks_read && p.lacks_write ? "leer ni escribir "
                        : p.lacks_read                   ? "leer "
                                                         : "escribir ") +
                       name + " (due\xA4o " + p.owner + ", grupo " + p.group + ", " + p.mode + "; " + p.user +
                       (p.user_in_group ? " est\xA0 en el grupo" : " no est\xA0 en el grupo") + ").";
    text = text.substr(0, 66) + " Pulse una tecla.";
    Byte line[1 + kScreenCols];
    line[0] = kScreenCols;
    std::memset(line + 1, ' ', kScreenCols);
    std::memcpy(line + 1, text.data(), std::min<size_t>(text.size(), kScreenCols));
    key_discard_typed_ahead();
    error_line(line);
    cursor_set(25, 79);
    beep();
    key_wait_any();
    screen_clear();
    program_exit(kErrorCannotOpen);
  }
}

}  // namespace

bool dictionary_read_only = false;

ConstCountedString dictionary_read_only_note() { return read_only_note; }

void dictionary_open() {
  refuse_unreadable_dictionary();
  choose_read_only();
  if (dictionary_read_only) {
    // Nothing is rolled forward or cleared: nothing can be written here.
    table_use_as_chosen(&vars.dictionary, lit(kDictionaryName));
    return;
  }
  // The open finishes or undoes what a program cut short left
  // (dictionary/dictionary_recovery.h).
  table_use_as_chosen(&vars.dictionary, lit(kDictionaryName));
  if (dictionary_is_shared() && !sharing_file_system_safe("", nullptr)) note_for_main_screen(lit(kUnsafeShareNote));
}

void compact_dictionary() {
  if (dictionary_read_only) {
    beep();
    return;
  }
  TableDesc* source = &vars.dictionary_sequential;
  table_close(&vars.dictionary);
  DictionaryAlone alone;
  if (dictionary_is_shared() && sharing_alone_take("", &alone) != SharingResult::kDone) {
    // The dictionary opens again at its next use.
    assign(vars.message_text, lit(kInUseMessage));
    app_call(kAfterCompactRefused, show_message);
    return;
  }
  // Between the close above and this open another program may have had the
  // dictionary and been cut short: with it this program's own again (byte
  // 0 of the index under the name, or alone), what that program left is
  // finished or undone before the copy starts.
  table_use(source, lit(kDictionaryName));
  if (dictionary_left_over()) {
    const DictionaryRecovery r = dictionary_recover_owned();
    if (!r.ok) error_exit(r.error);
    if (r.replaced) {
      table_close(source);
      table_use(source, lit(kDictionaryName));
    }
  }
  static const bool cleanup_registered = std::atexit(remove_unfinished_work_table) == 0;
  (void)cleanup_registered;
  table_use(&vars.work_table, lit(kWorkTableName));
  (void)table_replace_own(kWorkTableName, &work_table_unfinished);
  record_goto(source, 1);
  while (table_status != 1) {
    if (record_number(source) > record_count(source)) break;
    if (table_status == 0) {  // 2: a deleted record, skipped
      show_counter(record_number(source));
      record_append(&vars.work_table, {field_get_string(&entry_field_sequential)});
      table_replace_step("copy");
    }
    record_goto(source, record_number(source) + 1);
  }
  if (!table_close_written(&vars.work_table)) error_exit(kErrorWrite);
  // The old files stay open, and so locked, until the new ones have their
  // names: a program waiting for the dictionary gets the old file's lock
  // only then, sees that the name is no longer that file's and waits for
  // the new one, instead of writing its words into a file that is gone.
  if (!table_replace_still_own(kWorkTableName, work_table_unfinished)) error_exit(kErrorCopy);
  const ReplaceResult replaced = table_replace_commit(kWorkTableName, kDictionaryName);
  if (replaced.in_place) table_replace_forget_own(&work_table_unfinished);
  check(replaced);
  // The dictionary opens on the new files before the old ones are let go:
  // a program that was waiting for the old ones then finds the new ones
  // held too, and the user who compacted keeps the dictionary instead of
  // racing the waiting program for it at the next key.
  table_ensure_open(&vars.dictionary);
  table_close(source);
  sharing_alone_release(&alone);
  note_for_main_screen(
      cat(lit(" Compact\xA2se el diccionariu: "), num_to_string(record_count(&vars.dictionary)), lit(" entraes.")));
}
