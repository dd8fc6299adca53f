// The whole check of the dictionary: the engine's checker on the index file,
// then the agreement of the data file and the index (every live record has
// its key, every key names a live record holding that value) and the
// soundness of the free-record chain (it holds every free slot once, nothing
// else, and ends).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dicmd/dictionary_reader.h"

struct CheckFinding {
  bool damage;        // false: a harmless oddity, reported as a note
  std::string text;
};

struct CheckReport {
  std::vector<CheckFinding> findings;
  std::int32_t records = 0;        // slots of the data file
  std::int32_t live = 0;           // sound live records
  std::int32_t free_slots = 0;     // free slots
  long index_entries = 0;          // entries of the dictionary's index
  int index_height = 0;
  int index_nodes = 0;

  bool sound() const {
    for (const CheckFinding& f : findings)
      if (f.damage) return false;
    return true;
  }
};

// Checks the dictionary seen by view (which may have no open index).
CheckReport check_dictionary(const DictionaryView& view);
