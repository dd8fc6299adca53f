// Opening a table in the mode its directory asks for: shared when the
// directory's share file stands there (dictionary/dictionary_sharing.h), else
// exclusive.  For every program that opens the dictionary of a directory
// beside others (the dictionary program, look-ups and exports, imports
// through the table layer).
#pragma once

#include "runtime/counted_string.h"
#include "tables/table.h"

// table_use with table->shared set from the choice of the directory that
// name lies in (its part up to the last "/" or "\", else the current
// directory).  A shared table is never created by table_use: a missing data
// file is created exclusively first, then the table is opened shared.  The
// choice is read again once the table is open, and the table opened again
// when it changed meanwhile (a change is refused while anyone has the
// table open, so a choice that held over the open holds for every opener).
void table_use_as_chosen(TableDesc* table, ConstCountedString name);
