// Writing the entry values of the archive into a new dictionary table in the
// current directory, through the table layer and with the declaration the
// dictionary program uses, so that the program reads the files as its own.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "tools/archive/dic_archive.h"

// Creates the table DICCIO (DICCIO.dtc, DICCIO.idx) in the current
// directory, which must hold neither file, and appends every value in
// order; `progress` is called with the number appended so far.  Returns the
// record count of the finished table.  A failing table operation ends the
// program through the table layer's error exit, leaving the files half
// written: the caller works in a directory of its own.
size_t dictionary_install(const std::vector<EntryValue>& values,
                          const std::function<void(size_t)>& progress);
