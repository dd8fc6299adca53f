// Claiming the dictionary, and replacing it with the working table.
#include "tools/dicmd/dictionary_writer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "dictionary/dictionary_recovery.h"
#include "dictionary/dictionary_sharing.h"
#include "dictionary/writer_lock.h"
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
// Without an index to lock, writing commands keep each other out by the
// writer lock.
WriterLock g_lock_file;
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
// on a dictionary it is making, or the installer, holds the writer lock
// (dictionary/writer_lock.h), which goes when the command ends.
void delete_lock_file() { writer_lock_drop(&g_lock_file); }

bool claim_lock_file() {
  int error = 0;
  switch (writer_lock_try(&g_lock_file, &error)) {
    case WriterLockTry::kHeld: break;
    case WriterLockTry::kBusy: return false;
    case WriterLockTry::kUnsupported: fail(kExitFailed, "the file system of the dictionary directory refuses file locks");
    case WriterLockTry::kFailed:
      fail(kExitFailed, std::string("cannot make ") + kWriterLockFile + " in the dictionary directory: " +
                            std::strerror(-error));
  }
  static const bool registered = std::atexit(delete_lock_file) == 0;
  (void)registered;
  return true;
}

enum class Claim {
  kOwned,  // the dictionary is this command's own
  kBusy,   // another program holds it
  kAgain,  // the files under the names changed since the try began: try again at once
};

void claim_release(FileHandle file) {
  sharing_alone_release(&g_alone);
  if (file >= 0) file_close(file);
}

// One try at the claim.  The locks are of the file open here; the claim
// stands only while the name still leads to that file once they are
// granted: a program that replaced the dictionary meanwhile renamed a new
// index over it, and the lock of the old one keeps nobody out.  What a
// program cut short left is finished or undone only under a claim that
// stands (dictionary/dictionary_recovery.h); a replacement finished here
// renames new files over the names, and the claim starts again on them.
Claim try_claim() {
  if (held_by_other(kInstallIndex, -1)) return Claim::kBusy;
  if (!dictionary_index_present()) {
    if (!claim_lock_file()) return Claim::kBusy;
    if (dictionary_index_present()) return Claim::kAgain;  // made meanwhile: that one is to be held
    if (!table_replace_marked(kWorkTableName)) return Claim::kOwned;
    // A dictionary made where there was none, its renames cut short by
    // the end of the command that held the lock file.
    if (const DictionaryRecovery r = dictionary_recover_owned(); !r.ok) fail(kExitFailed, r.failure);
    return Claim::kAgain;
  }
  const FileHandle file = file_open(kDictionaryIndex, FileAccess::kReadWrite);
  if (file < 0) {
    if (file == kFileNotFound) return Claim::kAgain;
    fail(kExitFailed, open_failure(kDictionaryIndex, file, true));
  }
  // Alone first: it sees an exclusive opener's byte 0 too, which a claim of
  // byte 0 of our own would hide from it.
  const SharingResult alone = sharing_alone_take("", &g_alone);
  if (alone == SharingResult::kFailed) fail(kExitFailed, std::string("cannot open ") + kDictionaryIndex + " to lock it");
  if (alone == SharingResult::kInUse) {
    file_close(file);
    return Claim::kBusy;
  }
  const int r = byte_lock_try(file, kIdxLockByteExclusive);
  if (r == kByteLockUnsupported) {
    claim_release(file);
    fail(kExitFailed, "the file system of the dictionary directory refuses file locks");
  }
  if (r != kByteLockOk) {
    claim_release(file);
    return Claim::kBusy;
  }
  if (!file_still_named(file, kDictionaryIndex) ||
      (g_alone.index >= 0 && !file_still_named(g_alone.index, kDictionaryIndex))) {
    claim_release(file);
    return Claim::kAgain;
  }
  if (table_replace_marked(kWorkTableName)) {
    const DictionaryRecovery recovered = dictionary_recover_owned();
    claim_release(file);
    if (!recovered.ok) fail(kExitFailed, recovered.failure);
    return Claim::kAgain;
  }
  g_claim = file;
  return Claim::kOwned;
}

// The working files this command made, which its end through a failure
// deletes: only those, never files of the same names made by another.
OwnWorkingFiles g_own_work;

void delete_working_files() {
  if (!g_working) return;
  g_working = false;
  // On the way out through a failure already told; what stays is deleted
  // by the next writing command.
  table_replace_delete_own(kWorkTableName, &g_own_work);
}

}  // namespace

bool dictionary_data_present() { return file_exists(kDictionaryData); }
bool dictionary_index_present() { return file_exists(kDictionaryIndex); }

void claim_dictionary(long wait_seconds) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(wait_seconds);
  bool told = false;
  for (Claim c = try_claim(); c != Claim::kOwned; c = try_claim()) {
    if (c == Claim::kAgain) continue;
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
  if (const DictionaryRecovery r = dictionary_recover_owned(); !r.ok) fail(kExitFailed, r.failure);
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
  if (!table_replace_own(kWorkTableName, &g_own_work))
    fail(kExitFailed, std::string("cannot open the new dictionary ") + kWorkTableName + " again");
  idx_defer_writes(&table->index_handle);
}

void working_table_close(TableDesc* table) {
  if (table_close_written(table)) return;
  const int cause = file_last_write_error();
  fail(kExitFailed, std::string("writing the new dictionary ") + kWorkTableName + " failed" +
                        (cause < 0 ? ", " + change_error_text(cause) : std::string()) +
                        ": its files could not be written out whole; the dictionary is unchanged");
}

void replace_dictionary() {
  // Whoever made a dictionary here since the claim (there was no index to
  // lock) keeps it.
  if (g_claim < 0 && ((!g_had_data && dictionary_data_present()) || (!g_had_index && dictionary_index_present()))) {
    delete_working_files();
    fail(kExitBusy, "another program created a dictionary here meanwhile; nothing changed");
  }
  // The files under the working names are the ones this command wrote,
  // else nothing is put in place.
  if (!table_replace_still_own(kWorkTableName, g_own_work)) {
    g_working = false;
    fail(kExitFailed, std::string("the new dictionary ") + kWorkTableName +
                          " was deleted or replaced by another program while it was written; nothing changed");
  }
  const ReplaceResult r = table_replace_commit(kWorkTableName, kDictionaryName);
  // From the marker on the working files are the new dictionary, which the
  // next opener finishes putting in place; before it they are leftovers.
  if (r.in_place) {
    g_working = false;
    table_replace_forget_own(&g_own_work);
  }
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
