// The look-up's walk of the index (lookup.h) over an open dictionary table,
// through the table layer: the program that has the table open (zelbra)
// reads it this way, under its own lock when the table is shared.  Each
// step leaves the entry found as the table's current record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/lookup.h"
#include "tables/table.h"

class TableEntryIndex : public EntryIndex {
 public:
  // field: the indexed entry field of an open dictionary table.
  explicit TableEntryIndex(FieldDesc* field) : field_(field) {}
  bool seek(const std::string& key, std::string* value) override;
  // The next entry of another value: records of one same value count once.
  bool next(std::string* value) override;

 private:
  // A seek already made with the same key is answered from what it found:
  // the index stays unchanged for one look-up (lookup.h), and the walk
  // along spellings and the tiers after it seek some keys twice.
  struct Sought {
    std::string key;
    bool found;
    std::string value;
    std::int32_t record;
  };
  bool current(std::string* value);
  FieldDesc* field_;
  std::string last_;
  std::vector<Sought> sought_;
};
