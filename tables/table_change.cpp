// Opening, committing and undoing the changes of a table.
#include "tables/table_change.h"

#include "isam/isam.h"
#include "platform/console.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"
#include "runtime/program.h"
#include "tables/data_file.h"

namespace {

// The table whose change is open, or null.
TableDesc* g_changing = nullptr;
// Byte 0 of the data file taken by the change itself (exclusive tables).
bool g_took_byte = false;

std::string file_of(const TableDesc* table, const char* extension) { return std::string(table->name) + extension; }

// Does nothing for a shared table: its byte 0 belongs to table_lock, and only table_unlock may let
// it go.
void release_byte(TableDesc* table) {
  if (g_took_byte) (void)unlock_byte(table->data_handle, 0);
  g_took_byte = false;
}

}  // namespace

std::string table_change_journal(const char* table_name) { return std::string(table_name) + ".jnl"; }

// Only one change is open at a time in the program: one still open, of whichever table, is dropped
// here, its held writes with it.
void table_change_begin(TableDesc* table) {
  table_ensure_open(table);
  if (g_changing != nullptr) change_abandon();
  g_changing = table;
  g_took_byte = false;
  // An exclusive table's table_lock is a no-op, so the byte is taken here. For a shared table the
  // caller holds it already, and g_took_byte stays false.
  if (!table->shared) {
    if (lock_byte_wait(table->data_handle, 0) != kIdxOk) error_exit(kErrorLock);
    g_took_byte = true;
  }
  change_begin(table_change_journal(table->name).c_str(),
               {JournalFile{table->data_handle, file_of(table, ".dtc")},
                JournalFile{table->index_handle.file, file_of(table, ".idx")}});
}

bool table_change_open(const TableDesc* table) { return g_changing == table && change_is_open(); }

ChangeOutcome table_change_commit(TableDesc* table) {
  if (g_changing != table || !change_is_open()) return {};
  ChangeOutcome outcome;
  if (idx_write_header(&table->index_handle) != kIdxOk) {
    change_abandon();
    outcome = ChangeOutcome{-EIO, "writing " + file_of(table, ".idx")};
  } else {
    outcome = change_commit();
  }
  g_changing = nullptr;
  if (!outcome.ok() && !outcome.durable) {
    // What the table layer and the engine remember of the change goes: the
    // next operation reads the files as they are.
    data_image_forget(table_data_file(table).image);
    table->current_record = 0;
    (void)idx_discard_changes(&table->index_handle);
  }
  release_byte(table);
  return outcome;
}

void table_change_abandon() {
  if (g_changing == nullptr) return;
  change_abandon();
  TableDesc* table = g_changing;
  g_changing = nullptr;
  if (table->is_open) {
    data_image_forget(table_data_file(table).image);
    (void)idx_discard_changes(&table->index_handle);
    release_byte(table);
  }
  g_took_byte = false;
}

bool table_change_left(const char* table_name) {
  return change_journal_holds_change(table_change_journal(table_name).c_str());
}

void table_change_recover(const char* table_name) {
  const std::string journal = table_change_journal(table_name);
  if (!change_journal_holds_change(journal.c_str())) return;
  const ChangeOutcome outcome = change_journal_roll_back(journal.c_str(), nullptr);
  if (outcome.ok()) return;
  // The error's number alone does not say which file or why.
  console_note_at_end("undoing an unfinished change of " + std::string(table_name) +
                      " failed: " + table_change_failure_text(outcome));
  error_exit(kErrorWrite);
}

std::string table_change_failure_text(const ChangeOutcome& outcome) {
  return outcome.what + ": " + change_error_text(outcome.error);
}

bool table_change_recover_beside(const char* table_name, std::string* failure) {
  const std::string journal = table_change_journal(table_name);
  if (!change_journal_holds_change(journal.c_str())) return true;
  const std::string data_name = std::string(table_name) + ".dtc";
  for (;;) {
    const FileHandle data = file_open(data_name.c_str(), FileAccess::kReadWrite);
    if (data < 0) return true;
    if (lock_byte_wait(data, 0) != kIdxOk) {
      file_close(data);
      return true;
    }
    // The journal names the files by name: the lock keeps their writer
    // out only while the name still leads to the file locked.  A data file
    // renamed over meanwhile (a replacement) is looked at again.
    if (!file_still_named(data, data_name.c_str())) {
      file_close(data);
      continue;
    }
    ChangeOutcome outcome;
    if (change_journal_holds_change(journal.c_str())) outcome = change_journal_roll_back(journal.c_str(), nullptr);
    const bool ok = outcome.ok();
    if (!ok && failure != nullptr) *failure = table_change_failure_text(outcome);
    (void)unlock_byte(data, 0);
    file_close(data);
    return ok;
  }
}
