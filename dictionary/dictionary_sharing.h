// Whether a dictionary directory is shared by several users, and who has
// its dictionary open.  The choice is a file in the directory itself,
// kShareFileName beside DICCIO.dtc and DICCIO.idx, so that every program
// and every user of the directory agrees on it: while it stands there the
// dictionary's tables are opened shared (index mode "S", the table lock
// around each record operation); without it they are opened exclusively,
// as always.
//
// Who has the dictionary open is read from the byte locks of DICCIO.idx:
// an exclusive opener holds byte 0 from open to close, a shared opener
// holds one slot byte 512..639 from open to close and byte 1 during each
// operation.  The locks belong to open files, so a program that dies, in
// any way, holds none of them any more: nothing stale can block the others.
//
// Programs that change the dictionary as a whole (compaction, an import
// by copy, a repair) need it alone in a shared directory: sharing_alone_take
// holds byte 1 of DICCIO.idx after making sure that no slot is held, so
// that every other program that opens the dictionary waits in its open
// until sharing_alone_release.
//
// The byte layout of those locks is the engine's (isam/lock_bytes.h); only
// the platform layer's lock calls are used here, so that any program may
// call it, the launcher and the installer included.
#pragma once

#include <string>

#include "dictionary/dictionary_files.h"
#include "platform/files.h"

// The file that marks a shared directory is kShareFileName: its contents are
// a note for whoever finds it; only its existence counts.

// True when the directory (a path; "" is the current directory) is shared.
bool sharing_is_on(const std::string& directory);

enum class SharingResult {
  kDone,    // done, or the dictionary is free
  kInUse,   // another program has the dictionary open
  kFailed,  // a file could not be read or written (why says which)
  kUnsafe,  // the directory's file system cannot be shared safely (why says what to set)
};

// The file system of the directory when sharing there could lose or damage
// entries (platform/file_system_sharing.h): false, and why names what is
// wrong, what to set and what was checked, in one line.
bool sharing_file_system_safe(const std::string& directory, std::string* why);

// True when any program, this one included, has the directory's dictionary
// open, in either mode, or is working on it alone.  A directory without
// DICCIO.idx has it open nowhere.
bool sharing_dictionary_in_use(const std::string& directory);

// Turns sharing on (writes the file) or off (deletes it).  Refused with
// kInUse while any program has the dictionary open: programs read the
// choice when they open the dictionary and open it again when it changed
// meanwhile, so the change is made while byte 0 and byte 1 of DICCIO.idx
// are held and no slot is.  Setting what is set already is kDone.  On
// kFailed, why names what failed.  Turning it on is refused with kUnsafe
// where sharing_file_system_safe says no.
SharingResult sharing_set(const std::string& directory, bool on, std::string* why);

// The dictionary of a shared directory held alone.
struct DictionaryAlone {
  FileHandle index = -1;  // DICCIO.idx, holding byte 1; -1 when not held
};

// Takes the dictionary alone: waits out another program's running
// operation (byte 1, for a short while), then refuses with kInUse when any
// other program has the dictionary open.  A missing DICCIO.idx is kDone
// with nothing held.  The caller must not have the dictionary open in mode
// "S" itself (its own operations would wait for byte 1); it may open it in
// mode "E" while it holds it.
SharingResult sharing_alone_take(const std::string& directory, DictionaryAlone* hold);

// Lets the others in again.  Does nothing when nothing is held.
void sharing_alone_release(DictionaryAlone* hold);
