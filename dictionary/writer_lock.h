// The lock that keeps the programs making a dictionary apart where there is
// no index yet to hold: byte 0 of kWriterLockFile (dictionary/dictionary_files.h)
// in the dictionary directory, held by a writing command of the shell that
// makes a dictionary where there was none, and by the installer from before
// it clears its working directory until its files are in place.
//
// The file is made when missing and deleted by its holder at its end, while
// it still holds it; a lock is this program's only once the name is seen to
// lead to the file locked, since a program that waited on the file its
// holder deleted holds a lock of nothing.
#pragma once

#include "platform/files.h"

struct WriterLock {
  FileHandle file = -1;  // open while this program holds the lock (or tries to)
  bool held = false;
};

enum class WriterLockTry {
  kHeld,         // this program holds it now (or held it already)
  kBusy,         // another program holds it; try again later
  kUnsupported,  // the file system refuses locks
  kFailed,       // the file cannot be made or opened: error says why
};

// One try at the lock; error gets minus errno on kFailed.
WriterLockTry writer_lock_try(WriterLock* lock, int* error);

// Deletes the lock file when it is still the one held, and lets it go.
// Nothing to do when nothing is held.
void writer_lock_drop(WriterLock* lock);

// True when some program holds the lock.
bool writer_lock_held_by_any();
