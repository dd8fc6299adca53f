// One record of the dictionary's data file read through the table layer's
// own layout code (tables/data_file.h, field_storage.h, field_key.h): its
// state, its entry value and the key the index must hold for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tables/data_file.h"
#include "tables/table.h"

enum class RecordState {
  kLive,     // a sound live record: its key is its value
  kFree,     // on (or meant for) the free chain
  kBeyond,   // past the last whole slot
  kUnsound,  // neither: a status byte of another value, a length past the
             // field, or a text whose key would differ from it
};

struct EntryRecord {
  RecordState state = RecordState::kBeyond;
  std::string value;           // kLive: the entry value (CP850)
  std::int32_t free_link = 0;  // kFree: the next slot of the chain
  std::string problem;         // kUnsound: what is wrong
};

// The dictionary's declaration for reading a data file opened elsewhere:
// the table's record length and its one text field.
struct EntryLayout {
  TableDesc table{};
  FieldDesc field{};
  EntryLayout();
  std::uint16_t record_length() const { return table.record_length; }
  // The data file of an open descriptor.
  DataFile data_file(FileHandle file) const { return DataFile{file, table.record_length}; }
};

// Reads record n (n >= 1).  A failing read ends the program (error 30).
EntryRecord entry_record_read(const EntryLayout& layout, DataFile data, std::int32_t n);

// Every record of the file (records 1 .. whole slots - 1), the file read in
// one go.  A failing read ends the program (error 30).
std::vector<EntryRecord> entry_records_read_all(const EntryLayout& layout, DataFile data);

// The record of one whole slot already read (record_length bytes).
EntryRecord entry_record_parse(const EntryLayout& layout, const Byte* slot);

// The index key of an entry value, as the table layer builds it.
std::string entry_key(const EntryLayout& layout, const std::string& value);
