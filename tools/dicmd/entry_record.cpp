// Records of the dictionary's data file.
#include "tools/dicmd/entry_record.h"

#include "dictionary/dictionary_table.h"
#include "tables/field_storage.h"

// Decodes raw slots of the data file and sorts them into live, free and unsound records. The
// layout built here supplies the field that entry_record_parse reads the text through, and
// entry_records_parse applies that to a whole file. Declaring comes first because the laying out
// works on the declared table and field.
EntryLayout::EntryLayout() {
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table_lay_out(&table, &field);
}

EntryRecord entry_record_parse(const EntryLayout& layout, const Byte* slot) {
  EntryRecord out;
  const DecodedSlot s = data_decode_slot(slot);
  if (s.kind == SlotKind::kFree) {
    out.state = RecordState::kFree;
    out.free_link = s.free_link;
    return out;
  }
  // Set before the checks so that each early return below needs only its problem text; kLive
  // replaces it once the text has proved sound.
  out.state = RecordState::kUnsound;
  if (s.kind == SlotKind::kOther) {
    out.problem = "status byte " + std::to_string(s.status) + " (neither live nor free)";
    return out;
  }
  StoredText text = field_read_text(&layout.field, s.record);
  switch (text.verdict) {
    case StoredTextVerdict::kLengthPastWidth:
      out.problem = "text length " + std::to_string(text.length) + " past the field's " +
                    std::to_string(layout.field.width);
      return out;
    case StoredTextVerdict::kNotItsKey:
      out.problem = "its key would not be its text (a NUL inside, or bytes after its end)";
      return out;
    case StoredTextVerdict::kSound: break;
  }
  out.state = RecordState::kLive;
  out.value = std::move(text.text);
  return out;
}

std::vector<EntryRecord> entry_records_parse(const EntryLayout& layout, const DataContents& contents) {
  std::vector<EntryRecord> records;
  records.reserve(static_cast<size_t>(contents.records()));
  // Slots count from 1 and the vector from 0, so slot 1 lands in records[0]. Free and unsound
  // slots are kept too, which holds that offset for the whole file.
  for (std::int32_t n = 1; n <= contents.records(); ++n) records.push_back(entry_record_parse(layout, contents.slot(n)));
  return records;
}
