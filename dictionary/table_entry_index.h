// The look-up's walk of the index (lookup.h) over an open dictionary table,
// through the table layer: the program that has the table open (zelbra)
// reads it this way, under its own lock when the table is shared.  Each
// step leaves the entry found as the table's current record.
#pragma once

#include <string>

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
  bool current(std::string* value);
  FieldDesc* field_;
  std::string last_;
};
