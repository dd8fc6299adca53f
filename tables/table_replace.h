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
