// Records of the dictionary's data file.
#include "tools/dicmd/entry_record.h"

#include <cstring>

#include "dictionary/dictionary_table.h"
#include "runtime/program.h"
#include "tables/field_key.h"
#include "tables/field_storage.h"
#include "runtime/error_numbers.h"

EntryLayout::EntryLayout() {
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table.first_field = &field;
  field.offset = kFirstFieldOffset;
  field.index_number = 1;
  table.record_length = record_length_for(field_storage_size(field.type, field.width));
}

std::string entry_key(const EntryLayout& layout, const std::string& value) {
  Byte stored[kEntryWidth + 1] = {};
  ConstCountedString text = nullptr;
  Byte counted[1 + kEntryWidth];
  counted[0] = static_cast<Byte>(value.size() < kEntryWidth ? value.size() : kEntryWidth);
  std::memcpy(counted + 1, value.data(), counted[0]);
  text = counted;
  field_put_string(text, stored, field_size(&layout.field));
  char key[kKeyBufferSize];
  key_from_field(&layout.field, stored, key);
  return key;
}

EntryRecord entry_record_read(const EntryLayout& layout, DataFile data, std::int32_t n) {
  Byte slot[64];
  static_assert(sizeof slot >= kEntryWidth + 2);
  if (!data_read_slot(data, n, slot, layout.record_length(), kErrorRead, kErrorSeek)) return EntryRecord{};
  return entry_record_parse(layout, slot);
}

std::vector<EntryRecord> entry_records_read_all(const EntryLayout& layout, DataFile data) {
  const std::int64_t slots = data_slot_count(data);
  const size_t length = layout.record_length();
  std::vector<Byte> bytes(static_cast<size_t>(slots > 0 ? slots : 0) * length);
  size_t done = 0;
  while (done < bytes.size()) {
    const long n = file_pread(data.file, bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
    if (n <= 0) error_exit(kErrorRead);
    done += static_cast<size_t>(n);
  }
  std::vector<EntryRecord> records;
  records.reserve(bytes.size() / length);
  for (size_t n = 1; n < bytes.size() / length; ++n) records.push_back(entry_record_parse(layout, bytes.data() + n * length));
  return records;
}

EntryRecord entry_record_parse(const EntryLayout& layout, const Byte* slot) {
  EntryRecord out;
  if (slot[kStatusOffset] == kStatusFree) {
    out.state = RecordState::kFree;
    out.free_link = get_le32(slot + kFreeLinkOffset);
    return out;
  }
  out.state = RecordState::kUnsound;
  if (slot[kStatusOffset] != kStatusLive) {
    out.problem = "status byte " + std::to_string(slot[kStatusOffset]) + " (neither live nor free)";
    return out;
  }
  const Byte* stored = slot + layout.field.offset;
  const Byte length = stored[layout.field.width];
  if (length > layout.field.width) {
    out.problem = "text length " + std::to_string(length) + " past the field's " +
                  std::to_string(layout.field.width);
    return out;
  }
  CountedString text = field_stored_string(&layout.field, stored);
  std::string value(reinterpret_cast<const char*>(text + 1), text[0]);
  temp_release();
  char key[kKeyBufferSize];
  key_from_field(&layout.field, stored, key);
  if (value != key) {
    out.problem = "its key would not be its text (a NUL inside, or bytes after its end)";
    return out;
  }
  out.state = RecordState::kLive;
  out.value = std::move(value);
  return out;
}
