// Every entry of the dictionary in the order of its index, each one
// confirmed against the record it names (for export, and the round trip
// through import).
#pragma once

#include <string>
#include <vector>

#include "tools/dicmd/dictionary_reader.h"

// Walks the whole index of the view into *values (emptied first).  Not sound
// when an entry names no live record with its value, or the index cannot be
// walked.
ReadAttempt walk_entries(const DictionaryView& view, std::vector<std::string>* values);

// The entries of one direction grouped by headword as it is shown: its
// accented letters in capitals whatever their case in store (CAMIóN and
// CAMIÓN are one headword), its real initial put back (initials[i] for
// values[i], real_initial.h; ARBOL from árbol is ÁRBOL, apart from a plain
// ARBOL).  In the order of each group's first entry in the index.
struct HeadwordGroup {
  std::string headword;                    // UTF-8, as stored (its first entry's)
  std::string shown;                       // UTF-8, in capitals, the real initial put back
  std::vector<std::string> translations;   // UTF-8, in index order
};
std::vector<HeadwordGroup> group_by_headword(const std::vector<std::string>& values, char direction,
                                             const std::vector<unsigned char>& initials);

// The headword as the exported dictionaries list it: lower case (A-Z and the
// capitals of Latin-1), so that servers and readers that fold case find it.
std::string export_headword(const std::string& utf8);
