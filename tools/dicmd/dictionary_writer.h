// What the writing commands (import, repair) share: taking the dictionary
// for themselves, and putting a new dictionary in its place.
//
// The dictionary program holds the dictionary by the lock of byte 0 of
// DICCIO.idx, the one an exclusive opener of an index takes; a writing
// command takes that same lock on its own descriptor and keeps it to the
// end, so that no dictionary program opens the dictionary while the command
// works (it waits, as for any other holder).  A lock is a claim only once
// the name DICCIO.idx is seen to lead to the file locked: a replacement
// renames a new index over the name, and the old file's lock then holds
// nobody off; the claim starts again on the new one.  Another installer at work in
// the directory (descom's working index locked) counts as a holder too.
// Where there is no index yet, writing commands keep each other out by the
// lock of a file of their own, .dicmd.lock.
//
// The new dictionary is built whole as the working table AUX$$$, the name
// compaction uses, and put in place by tables/table_replace.h, as compaction
// puts its own: a kill or a full disk before the marker leaves the old
// dictionary as it was (the working files are deleted on the way out when
// the command ends through a failure), a kill after it leaves the new one
// for the next opener (dicmd, or the dictionary program at its start) to
// finish putting in place.  The test seam is that of tables/table_replace.h;
// the builders reach its step "copy" after their first record.
#pragma once

#include <string>

#include "tables/tables.h"
#include "tools/dicmd/entry_record.h"

// Makes the dictionary this command's own: takes the lock of DICCIO.idx
// when there is one (checked to be of the file under the name), then
// finishes or undoes what a program cut short left
// (dictionary/dictionary_recovery.h).  While another program holds the
// dictionary it waits up to wait_seconds, saying so once on stderr; then it
// fails with exit code 3 (at once with 0).
void claim_dictionary(long wait_seconds);

// Whether DICCIO.dtc / DICCIO.idx are there (in any letter case).
bool dictionary_data_present();
bool dictionary_index_present();

// From now until the replacement is marked, an end through a failure
// deletes the working files this command made (and only those).
void working_table_started();

// Declares the working table over table and field, makes them the table
// layer's lists and opens the working files (a copy of the dictionary made
// beforehand, or new ones); its index is written when it is closed, since
// nobody reads the working copy before it is complete.
void working_table_open(TableDesc* table, FieldDesc* field);

// Closes the working table once every record is in; ends the program with
// exit code 5 (the dictionary unchanged) when its index or data file could
// not be written out whole.
void working_table_close(TableDesc* table);

// Puts the closed working table in place of the dictionary; ends the
// program with exit code 5 when a step fails, saying whether the dictionary
// is unchanged (a failure before the marker) or the new one is in place
// (after it: the next opener finishes the renames).
void replace_dictionary();

// The dictionary's whole data file, read for a writing command; a file that
// cannot be opened or read ends the command (exit 5, naming the file).
DataContents dictionary_data_or_fail(const EntryLayout& layout);
