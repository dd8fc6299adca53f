// One record of the dictionary's data file, as a reader that trusts nothing
// takes it: decoded and judged by the table layer (tables/data_file.h for
// the slot, tables/field_storage.h for the entry's text), laid out by the
// table layer from the dictionary's declaration.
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

// The dictionary's declaration, laid out by the table layer, for reading a
// data file opened elsewhere.
struct EntryLayout {
  TableDesc table{};
  FieldDesc field{};
  EntryLayout();
  EntryLayout(const EntryLayout&) = delete;  // the field points at its table
  std::uint16_t record_length() const { return table.record_length; }
  // The data file of an open descriptor.
  DataFile data_file(FileHandle file) const { return DataFile{file, table.record_length}; }
};

// The record of one whole slot already read (record_length bytes).
EntryRecord entry_record_parse(const EntryLayout& layout, const Byte* slot);

// Every record of a data file read whole (data_read_whole).
std::vector<EntryRecord> entry_records_parse(const EntryLayout& layout, const DataContents& contents);
