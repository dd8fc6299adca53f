// A change of a table made whole: a pair added, an entry deleted with its
// mirror, a batch of an import.  Between table_change_begin and
// table_change_commit the writes of the table's data and index files are
// held and then put on disk through a rollback journal, the table's name
// followed by ".jnl" beside its files (platform/change_journal.h): after a
// kill, a full disk or a failed write the table holds all of the change or
// none of it, and after a commit that succeeded the change is on the disk.
//
// While it commits, a change holds byte 0 of the data file: the table lock
// of a shared table, taken for the length of the change on an exclusive one.
// A journal found while holding that byte belongs to a program that died or
// failed in the middle of a change; table_change_recover undoes it, and the
// table layer calls it before an exclusive table's index is opened and each
// time a shared table's lock is taken.
#pragma once

#include <string>

#include "platform/change_journal.h"
#include "tables/table.h"

// Opens a change of the open table (a shared table under its lock).
void table_change_begin(TableDesc* table);

// True while a change of this table is open.
bool table_change_open(const TableDesc* table);

// Puts the change on disk whole.  On a failure nothing of it is on disk
// (or the journal that undoes it is, for the next opener), the table
// forgets what it had cached of the change, and the outcome names the
// cause and the file; a durable outcome is a failure after the change was
// on disk whole (platform/change_journal.h), which stands.
ChangeOutcome table_change_commit(TableDesc* table);

// Drops an open change without writing it (the program ends through an
// error in the middle of it).
void table_change_abandon();

// Undoes what a change that did not finish left in the table's files,
// when its journal is there; the caller holds byte 0 of the data file, or
// has the table to itself.  Ends the program with error 31 when the old
// bytes cannot be put back.
void table_change_recover(const char* table_name);

// For a program that does not open the table for writing (a reader from
// the shell): when a journal of the table is there, takes byte 0 of its
// data file for a moment (waiting for a writer that is committing) and
// undoes the unfinished change.  Quietly nothing when the data file cannot
// be opened for writing.  False when undoing it failed; *failure (when not
// null) then says what failed, as table_change_failure_text gives it.
bool table_change_recover_beside(const char* table_name, std::string* failure = nullptr);

// True when a journal of the table is there.
bool table_change_left(const char* table_name);

// The journal's file name of a table: name + ".jnl".
std::string table_change_journal(const char* table_name);

// One line for a person: what failed and why ("writing DICCIO.idx: the
// disk is full").
std::string table_change_failure_text(const ChangeOutcome& outcome);
