// Putting a complete working table in the place of a table, so that a crash
// at any moment leaves one whole pair of files: the old data file with the
// old index, or the new ones.  Every program that replaces a table goes
// through here: zelbra's compaction, and dicmd's import and repair.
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
// Who replaces a table has it to itself (the lock of its index, checked to
// be of the file under the name, or in a shared directory the table alone),
// and from before the working index is renamed in until the marker is gone
// it holds that new index too (bytes 0 and 1, which an exclusive and a
// shared opener wait for): a program that waited for the old index and
// then finds the new one under the name waits on, and takes it only once
// the replacement is complete.
//
// Against a crash of the machine as well, the working files are synced
// before the marker exists, and the directory after the marker is created,
// after the renames and after the marker is deleted.
//
// The marker is the commit: a failure before it leaves the old table (the
// caller deletes its working files, table_replace_clear_leftovers); a
// failure from it on leaves the new table in place, to be finished by the
// next opener, and must be reported as such (ReplaceResult::in_place).
//
// A reader that holds no lock and may change nothing sees the same table
// through table_replace_current_file: the working file where a marker says
// it is complete and it is still there, else the table's own.
//
// Names are base names without extension in the current directory (the
// table's and its working table's), resolved ignoring case as
// platform/files.h does.  Nothing here ends the program: every operation
// answers with a ReplaceResult, and every write, sync, rename and delete of
// the protocol is checked.
//
// Test seam: when the environment variable DIC_TEST_KILL_AT names a step,
// the program kills itself with SIGKILL on reaching it, so that tests can
// interrupt a replacement at each of its points.  The steps, in order:
//   "copy"    the builder has written the first record of the working table
//             (table_replace_step, called by the builder);
//   "built"   the working table is closed, its commit begins;
//   "marked"  the marker exists;
//   "data", "index"  after the rename of each file (a roll-forward too);
//   "done"    the marker is gone.
#pragma once

#include <string>

#include "platform/files.h"

// What an operation came to.
struct ReplaceResult {
  int error = 0;          // 0, or kErrorCopy when a step failed
  bool in_place = false;  // the marker stands (or stood, once finished): the
                          // working table is the table from now on
  std::string failure;    // error: what failed, in one line
  bool ok() const { return error == 0; }
};

// The test seam at a step of the caller's own ("copy").
void table_replace_step(const char* step);

// Deletes the working files of an unfinished build, its journal among them.  A marked working table
// is finished, not a leftover: it is left alone (result ok, in_place).
ReplaceResult table_replace_clear_leftovers(const char* work);

// Marks the closed working table complete and renames it over the table.
ReplaceResult table_replace_commit(const char* work, const char* table);

// Finishes a replacement whose marker is there (in_place), the working
// table's journal deleted last; does nothing without one.
ReplaceResult table_replace_roll_forward(const char* work, const char* table);

// The working files a program made, known by what they are (kept open),
// not by their names: on its way out through a failure it deletes those,
// and never files of the same names that another program made since, and
// before its commit it makes sure that the files under the names are still
// the ones it wrote.
struct OwnWorkingFiles {
  FileHandle data = -1, index = -1;
};

// Takes the files now under the working table's names as this program's
// own (called once they are made).  False when one cannot be opened.
bool table_replace_own(const char* work, OwnWorkingFiles* own);

// True when both names still lead to the files taken as own.
bool table_replace_still_own(const char* work, const OwnWorkingFiles& own);

// Deletes whichever of the own files is still under its name, and forgets
// them.  Nothing to do when none were taken.
void table_replace_delete_own(const char* work, OwnWorkingFiles* own);

// Forgets the own files without deleting them (the commit made them the
// table's).
void table_replace_forget_own(OwnWorkingFiles* own);

// True when the marker of a complete working table is there.
bool table_replace_marked(const char* work);

// The file a reader takes for the table's file with this extension (".dtc"
// or ".idx"): the working file while the marker is there and the working
// file is not renamed yet, else the table's file.
std::string table_replace_current_file(const char* work, const char* table, const char* extension);

// Both files a reader takes for the table, its data file (".dtc") and its
// index (".idx"), from one look at the marker.
struct ReplaceCurrentFiles {
  std::string data, index;
  bool operator==(const ReplaceCurrentFiles&) const = default;
};
ReplaceCurrentFiles table_replace_current_files(const char* work, const char* table);
