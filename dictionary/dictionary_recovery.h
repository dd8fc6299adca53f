// The one way back to a whole dictionary after a program was cut short:
// every writer (zelbra, dicmd's import and repair, in either mode) goes
// through here before it changes anything, and so does a reader that
// mends what it finds.  What a cut-short program can leave, in the current
// directory, and what becomes of it:
//   - a marked replacement (the working table AUX$$$ complete, its marker
//     there, some or none of its renames done): finished, the new files in
//     place (tables/table_replace.h);
//   - working files without a marker: deleted, since nobody finishes them;
//   - a journal holding a change (tables/table_change.h): undone, or kept
//     when the files hold all of it.
//
// Only a program that has the dictionary to itself may do this: one that
// holds byte 0 of the file under the name DICCIO.idx (checked after the
// lock was granted: a lock of a file that a replacement renamed away holds
// nobody off), or, in a shared directory, the dictionary alone
// (dictionary/dictionary_sharing.h).  A finished replacement renames new
// files over the names: the caller's own open files and locks are then of
// files that are gone, and it opens or claims the dictionary again.
#pragma once

#include <string>

// What a recovery came to.
struct DictionaryRecovery {
  bool ok = true;
  bool replaced = false;  // a replacement was finished: the files under the names are new
  int error = 0;          // when not ok: the table layer's error number (32 the renames, 31 the journal)
  std::string failure;    // when not ok: what failed, in one line
};

// True when a cut-short program left something to finish or undo.
bool dictionary_left_over();

// Finishes or undoes what was left; the caller has the dictionary to itself.
DictionaryRecovery dictionary_recover_owned();

// For a shared directory, where a program that opens the dictionary holds
// none of it alone: while a marked replacement is left, waits until the
// dictionary can be taken alone (nobody has it open; still_waiting, when
// given, is asked between tries, and false gives up: ok, nothing done),
// recovers, and lets the others in again.  Working files without a marker
// go only when the dictionary can be had alone at once, and a journal is
// left to the table lock of the next shared writer (tables/table_change.h):
// neither keeps a program from the dictionary while others have it open.
DictionaryRecovery dictionary_recover_shared(bool (*still_waiting)() = nullptr);
