// Claiming the dictionary, and replacing it with the working table.
#include "tools/dicmd/dictionary_writer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "dictionary/dictionary_sharing.h"
#include "dictionary/dictionary_table.h"
#include "isam/isam.h"
#include "isam/lock_bytes.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/change_journal.h"
#include "tables/table_change.h"
#include "tables/table_replace.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(50);

// The descriptor whose lock keeps the dictionary this command's own; open
// until the program ends.
FileHandle g_claim = -1;
// The dictionary held alone (byte 1 of DICCIO.idx, no lock slot taken):
// in a shared directory the dictionary programs that have it open hold no
// byte 0, only their slots; a writing command must not work under them.
DictionaryAlone g_alone;
// Without an index to lock, writing commands keep each other out by a lock
// of byte 0 of kWriterLockFile (it is made when missing and stays).
FileHandle g_lock_file = -1;
bool g_working = false;
// What was there when the claim was made.
bool g_had_data = false, g_had_index = false;

bool held_by_other(const char* name, FileHandle own) {
  if (own >= 0)
    return byte_lock_test(own, kIdxLockByteExclusive) == kByteLockHeld ||
           byte_lock_test(own, kIdxLockByteHeader) == kByteLockHeld;
  return byte_lock_held_in(name, kIdxLockByteExclusive) || byte_lock_held_in(name, kIdxLockByteHeader);
}

// The claim when there is no index: another writing command at work here
// on a dictionary it is making holds the lock file.
// The lock file goes when the command ends, while it still holds it; a
// command that waited on the file it deleted sees that the name is no
// longer that file's and tries again with a new one.
void delete_lock_file() {
  if (g_lock_file < 0) return;
  if (file_still_named(g_lock_file, kWriterLockFile)) file_delete(kWriterLockFile);
  file_close(g_lock_file);
  g_lock_file = -1;
}

bool claim_lock_file() {
  if (g_lock_file < 0) {
    FileHandle file = file_open(kWriterLockFile, FileAccess::kReadWrite);
    if (file == kFileNotFound) file = file_create_new(kWriterLockFile);
    if (file == -EEXIST) return false;  // another command made it just now: the next try opens it
    if (file < 0)
      fail(kExitFailed, std::string("cannot make ") + kWriterLockFile + " in the dictionary directory: " +
                            std::strerror(-file));
    g_lock_file = file;
  }
  const int r = byte_lock_try(g_lock_file, 0);
  if (r == kByteLockUnsupported)
    fail(kExitFailed, "the file system of the dictionary directory refuses file locks");
  if (r != kByteLockOk) return false;
  if (!file_still_named(g_lock_file, kWriterLockFile)) {
    // Its holder deleted it on its way out.
    file_close(g_lock_file);
    g_lock_file = -1;
    return false;
  }
  static const bool registered = std::atexit(delete_lock_file) == 0;
  (void)registered;
  return true;
}

// One try at the claim: true when the dictionary is ours (or there is no
// index to hold), false while another program holds it.
bool try_claim() {
  if (held_by_other(kInstallIndex, -1)) return false;
  if (table_replace_marked(kWorkTableName)) {
    // Renames under a program that holds the old files would pull them away
    // from it: only once nobody holds the index.
    if (held_by_other(kDictionaryIndex, -1)) return false;
    // A command making a dictionary where there was none holds the lock
    // file, not the index, until it ends: a marker then may be its commit
    // under way, which is its own to finish (it lets go only once done, or
    // dead).
    if (g_lock_file < 0 && byte_lock_held_in(kWriterLockFile, 0)) return false;
    if (const ReplaceResult r = table_replace_roll_forward(kWorkTableName, kDictionaryName); !r.ok())
      fail(kExitFailed, "finishing an earlier replacement of the dictionary failed: " + r.failure);
  }
  if (!dictionary_index_present()) return claim_lock_file();
  const FileHandle file = file_open(kDictionaryIndex, FileAccess::kReadWrite);
  if (file < 0) {
    if (file == kFileNotFound) return claim_lock_file();
    fail(kExitFailed, open_failure(kDictionaryIndex, file, true));
  }
  // Alone first: it sees an exclusive opener's byte 0 too, which a claim of
  // byte 0 of our own would hide from it.
  const SharingResult alone = sharing_alone_take("", &g_alone);
  if (alone == SharingResult::kFailed) fail(kExitFailed, std::string("cannot open ") + kDictionaryIndex + " to lock it");
  if (alone == SharingResult::kInUse) {
    file_close(file);
    return false;
  }
  const int r = byte_lock_try(file, kIdxLockByteExclusive);
  if (r == kByteLockOk) {
    g_claim = file;
    return true;
  }
  sharing_alone_release(&g_alone);
  file_close(file);
  if (r == kByteLockUnsupported)
    fail(kExitFailed, "the file system of the dictionary directory refuses file locks");
  return false;
}

void delete_working_files() {
  if (!g_working) return;
  g_working = false;
  // On the way out through a failure already told; what stays is deleted
  // by the next writing command.
  (void)table_replace_clear_leftovers(kWorkTableName);
}

}  // namespace

bool dictionary_data_present() { return file_exists(kDictionaryData); }
bool dictionary_index_present() { return file_exists(kDictionaryIndex); }

void claim_dictionary(long wait_seconds) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(wait_seconds);
  bool told = false;
  while (!try_claim()) {
    if (Clock::now() >= give_up) {
      fail(kExitBusy, wait_seconds == 0 ? std::string("the dictionary is in use by another program; nothing "
                                                      "changed (--wait SECONDS waits for it)")
                                        : "the dictionary stayed in use by another program for " +
                                              std::to_string(wait_seconds) + " seconds; nothing changed");
    }
    if (!told) {
      say_error("the dictionary is in use by another program; waiting up to " + std::to_string(wait_seconds) +
                " seconds for it");
      told = true;
    }
    std::this_thread::sleep_for(kPoll);
  }
  if (const ReplaceResult r = table_replace_clear_leftovers(kWorkTableName); !r.ok()) fail(kExitFailed, r.failure);
  dictionary_roll_back();
  g_had_data = dictionary_data_present();
  g_had_index = dictionary_index_present();
}

void working_table_started() {
  g_working = true;
  fatal_cleanup(delete_working_files);
}

void working_table_open(TableDesc* table, FieldDesc* field) {
  dictionary_table_declare(table, field, kEntryIndexed);
  table_list = table;
  field_list = field;
  fatal_activity(std::string("writing the new dictionary ") + kWorkTableName);
  table_use(table, string_from_text(kWorkTableName));
  idx_defer_writes(&table->index_handle);
}

void working_table_close(TableDesc* table) {
  if (table_close_written(table)) return;
  const int cause = file_last_write_error();
  fail(kExitFailed, std::string("writing the new dictionary ") + kWorkTableName + " failed" +
                        (cause < 0 ? ", " + change_error_text(cause) : std::string()) +
                        ": its files could not be written out whole; the dictionary is unchanged");
}

void dictionary_roll_back() {
  const std::string journal = table_change_journal(kDictionaryName);
  if (!change_journal_holds_change(journal.c_str())) return;
  bool undone = false;
  const ChangeOutcome outcome = change_journal_roll_back(journal.c_str(), &undone);
  if (!outcome.ok())
    fail(kExitFailed, "undoing an unfinished change of the dictionary failed: " + table_change_failure_text(outcome));
}

void replace_dictionary() {
  // Whoever made a dictionary here since the claim (there was no index to
  // lock) keeps it.
  if (g_claim < 0 && ((!g_had_data && dictionary_data_present()) || (!g_had_index && dictionary_index_present()))) {
    delete_working_files();
    fail(kExitBusy, "another program created a dictionary here meanwhile; nothing changed");
  }
  const ReplaceResult r = table_replace_commit(kWorkTableName, kDictionaryName);
  // From the marker on the working files are the new dictionary, which the
  // next opener finishes putting in place; before it they are leftovers.
  if (r.in_place) g_working = false;
  if (!r.ok())
    fail(kExitFailed, r.in_place ? "the new dictionary is in place, but its replacement stopped short (" +
                                       r.failure + "); the next use of the dictionary finishes it"
                                 : "putting the new dictionary in place failed (" + r.failure +
                                       "); the dictionary is unchanged");
  fatal_cleanup(nullptr);
}

DataContents dictionary_data_or_fail(const EntryLayout& layout) {
  const FileHandle file = file_open(kDictionaryData, FileAccess::kRead);
  if (file < 0) fail(kExitFailed, open_failure(kDictionaryData, file, false));
  fatal_activity(std::string("reading ") + kDictionaryData);
  const DataContents contents = data_read_whole(layout.data_file(file));
  file_close(file);
  if (contents.error != 0)
    fail(kExitFailed, std::string("reading ") + kDictionaryData + " failed: " + std::strerror(-contents.error));
  return contents;
}
