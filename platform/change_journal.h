// A change of several files made whole: after a kill, a full disk or a
// failed write at any point, the files hold either all of the change or
// none of it.
//
// While a change is open, each file taken into it is a HeldFile
// (platform/held_file.h) wrapping the file it was: what is written
// (file_pwrite) is held in memory, in pages; reads (file_pread) and lengths
// (file_length) see the held bytes, so the program above works on as if
// they were written.  The commit (platform/journal_writer.h) then
//   1. writes a rollback journal: the old bytes of every 512-byte unit
//      about to be overwritten, a check sum of its new bytes, and the old
//      and new length of each file, with a check sum of the whole, into the
//      journal file beside them, and syncs it (the first change made there
//      creates the file, never through a link, and syncs the directory);
//   2. writes the units the change wrote to the files and syncs each;
//   3. empties the journal (clears its first bytes), without a sync: the
//      change is whole from then on.  A crash of the machine that loses the
//      emptying brings back a journal whose every unit and length the files
//      hold as the change left them, and the roll-back keeps such a change.
// The journal stays between changes, emptied; an emptied or missing
// journal holds no change.  A failure in step 1 leaves the files untouched;
// in step 2 the commit puts the old bytes back itself and empties the
// journal, and when even that fails the journal keeps them for the next
// opener.  A kill at any step leaves a journal that is incomplete (step 1:
// it is only emptied) or complete (it is rolled back, or kept when every
// unit of the change had been written).  change_journal_roll_back is for
// the program that next takes the files for itself (under the lock that
// keeps every other writer out).  Every other write of the files must keep
// that journal from coming back over them: it goes through a change of its
// own, or follows change_journal_settle.  The journal's layout and the
// invariants that its writer and its reader (platform/journal_reader.h)
// keep are in platform/journal_format.h.
//
// Names are as platform/files.h takes them (relative to the current
// directory, matched ignoring case).  One change is open at a time.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"

struct JournalFile {
  FileHandle file;   // open for reading and writing
  std::string name;  // the name the journal records, to find it again
};

// How a commit or a roll-back went.  error is 0 or minus errno of the
// first failure; what names the step and the file ("writing DICCIO.idx").
// durable: the failure came once the files held the whole change, synced
// (the journal's emptying): the change is on disk, and the journal left
// complete beside it is kept, not undone, by the next opener.
struct ChangeOutcome {
  int error = 0;
  std::string what;
  bool durable = false;
  bool ok() const { return error == 0; }
};

// The error of a commit whose file does not lie beside its journal, and of
// a roll-back of a journal that names anything but a plain name of its own
// directory (a name with a directory part, "." or ".."): nothing is
// written for it.
inline constexpr int kChangeForeignName = -EXDEV;
// The error of a roll-back of a journal of another version of the layout:
// nothing is undone, and the journal is left for a person to judge.
inline constexpr int kChangeOtherFormat = -EPROTONOSUPPORT;

// Opens a change over files, whose journal is to be named journal; the
// files lie in the journal's directory, and the journal records their
// names without it.
void change_begin(const char* journal, const std::vector<JournalFile>& files);

// True while a change is open.
bool change_is_open();

// Makes the open change whole on disk, or not at all, and closes it.
// After a failure nothing of the change is in the files (or, when putting
// the old bytes back failed as well, the journal that does so is there),
// unless the outcome is durable: then all of it is.
ChangeOutcome change_commit();

// Closes the open change without writing anything: the held bytes go.
void change_abandon();

// Puts back the old bytes that a complete journal of this name holds, in
// the files that it names in its own directory (refusing, with
// kChangeForeignName, a journal that names anything else), cuts
// each file to its old length, syncs them and empties the journal; keeps
// the change instead when the files hold all of it (every unit and length
// as the journal's check sums say), syncing them before the journal is
// emptied; empties an incomplete journal (whose change never reached the
// files).  Nothing to do without one.  *rolled_back (when not null) tells
// whether a change was undone.
ChangeOutcome change_journal_roll_back(const char* journal, bool* rolled_back);

// Syncs the journal of this name, when it is there: a commit empties it
// without a sync of its own (a crash that loses the emptying leaves a
// journal whose change is found whole in the files, and kept), so a
// program that is about to change the files other than through a change,
// as a replacement renaming new files over them does, first makes the
// emptying durable; a journal that came back over other files would be
// taken for a change that did not finish.  Result: 0, or minus errno.
int change_journal_settle(const char* journal);

// True when the journal of this name holds a change: it is there and not
// emptied.
bool change_journal_holds_change(const char* journal);

// A description of a system error for a person: "the disk is full" for
// ENOSPC, "an I/O error" for EIO, "permission denied" for EACCES / EPERM,
// what kChangeForeignName and the file layer's refusals mean, else the
// system's text.
std::string change_error_text(int error);
