// Putting a complete working table in the place of a table, so that a crash
// at any moment leaves one whole pair of files: the old data file with the
// old index, or the new ones.
//
// The working table (WORK.dtc, WORK.idx) is built whole and closed first.
// Then a marker file WORK.ok says that it is complete; from that moment the
// replacement is a roll-forward: each working file that is still there is
// renamed over its file of the table (a rename replaces a file in one step),
// data file first, and the marker goes last.  Whoever opens the table next
// finishes a marked replacement first (table_replace_roll_forward), so that:
//   - no marker: the table is untouched; working files left behind are
//     leftovers, deleted by the next replacement;
//   - the marker: the new files, once the missing renames are done.
// Against a crash of the machine as well, the working files are synced
// before the marker exists, and the directory after the marker is created,
// after the renames and after the marker is deleted.
//
// A reader that holds no lock and may change nothing sees the same table
// through table_replace_current_file: the working file where a marker says
// it is complete and it is still there, else the table's own.
//
// Names are base names without extension in the current directory (the
// table's and its working table's), resolved ignoring case as platform/files.h does.  Nothing here
// ends the program: every operation answers 0 or the number of a failure
// (kErrorCopy) with a one-line description of what failed in *failure.
#pragma once

#include <string>

// Called after each step of a replacement with the step's name ("marked"
// once the marker exists, "data" and "index" after each rename, "done" once
// the marker is gone); null for none.  Tests stop a program at a step here.
using ReplaceStep = void (*)(const char* step);

// Deletes the working files left behind by an unfinished build (there must
// be no marker: a marked working table is finished, never deleted).
int table_replace_clear_leftovers(const char* work, std::string* failure);

// Marks the closed working table complete and renames it over the table.
int table_replace_commit(const char* work, const char* table, ReplaceStep step, std::string* failure);

// Finishes a replacement whose marker is there; does nothing without one.
int table_replace_roll_forward(const char* work, const char* table, ReplaceStep step, std::string* failure);

// True when the marker of a complete working table is there.
bool table_replace_marked(const char* work);

// The file a reader takes for the table's file with this extension (".dtc"
// or ".idx"): the working file while the marker is there and the working
// file is not renamed yet, else the table's file.
std::string table_replace_current_file(const char* work, const char* table, const char* extension);
