// A change of the dictionary that did not reach the disk (a full disk, an
// I/O error): line 25 says so, naming the cause and the file, and that
// nothing was stored; the program goes on, since the dictionary is as it
// was before the change.
#pragma once

#include "tables/table_change.h"

// Commits the open change of the dictionary; on a failure shows it on line
// 25 and waits for a key.  True when the change is on disk.
bool dictionary_change_commit();

// Shows a failed change on line 25 and waits for a key.
void show_change_failure(const ChangeOutcome& outcome);
