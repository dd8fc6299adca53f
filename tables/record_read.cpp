// Navigation by record number and by index, and the field getters.
#include "tables/record_read.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "runtime/program.h"
#include "tables/data_file.h"
#include "tables/field_key.h"
#include "tables/field_storage.h"
#include "runtime/error_numbers.h"

std::int16_t table_status = kTableFound;

namespace {

// The slot last read from an exclusive table whose file is not in memory
// (a file of one in memory is read from there at no cost), kept so that the
// field reads that follow a move do not read it again. It serves while this
// program has made no file call since the read: no write, open, close,
// rename or delete can have come in between, and an exclusive table has no
// other writer. A copy is kept because the shared record buffer also
// receives search values and other tables' records. The caller has seen
// that the table has its record (open_data) and its file is not in memory.
void last_slot_keep(const TableDesc* table, std::int32_t record) {
  KeptSlot& l = table->open_data->last_slot;
  l.record = record;
  l.length = table->record_length;
  l.calls = file_system_calls();
  if (l.bytes.size() < table->record_length) l.bytes.resize(table->record_length);
  std::memcpy(l.bytes.data(), record_buffer, table->record_length);
}

// Puts the kept slot back into the record buffer when it is the table's
// current record and still what the file holds.
bool last_slot_serve(const TableDesc* table) {
  if (table->open_data == nullptr) return false;
  const KeptSlot& l = table->open_data->last_slot;
  if (l.record == 0 || l.record != table->current_record || l.length != table->record_length ||
      l.calls != file_system_calls())
    return false;
  std::memcpy(record_buffer, l.bytes.data(), l.length);
  return true;
}

}  // namespace

void record_slot_forget(TableDesc* table) {
  if (table->open_data != nullptr) table->open_data->last_slot.record = 0;
}

void record_goto(TableDesc* table, double n) {
  table_status = kTableFound;
  // Truncation toward zero; numbers past the int32 range (or NaN) cannot
  // name a record.
  if (!(n > 0) || n >= 2147483648.0) {
    table_status = kTableNone;
    table->current_record = 0;
    return;
  }
  auto k = static_cast<std::int32_t>(n);
  if (k <= 0) {
    table_status = kTableNone;
    table->current_record = 0;
    return;
  }
  table_ensure_open(table);
  table_lock(table);
  DataFile data = table_data_file(table);
  // A whole slot k answers "k <= record count" without asking the file
  // length; only a fractional n needs the count itself. Only the status
  // byte is looked at: of a file in memory it is read where it lies.
  const Byte* slot = data_slot_in_memory(data, k);
  bool whole = slot != nullptr;
  if (!whole) {
    slot = record_buffer;
    whole = data_read_slot(data, k, record_buffer, table->record_length, kErrorRead, kErrorRead);
    if (whole && table->open_data != nullptr && !data_in_memory(data)) last_slot_keep(table, k);
  }
  if (!whole || (n != k && data_slot_count(data) - 1 < n))
    table_status = kTableNone;
  else if (slot[kStatusOffset] != kStatusLive)
    table_status = kTableDeleted;
  table_unlock(table);
  table->current_record = table_status == kTableNone ? 0 : k;
}

double record_number(TableDesc* table) { return table->current_record; }

const Byte* current_record_slot(TableDesc* table) {
  table_ensure_open(table);
  table_lock(table);
  if (table->current_record < 1) error_exit(kErrorNoCurrent);
  const DataFile data = table_data_file(table);
  const Byte* slot = data_slot_in_memory(data, table->current_record);
  if (slot == nullptr) {
    slot = record_buffer;
    // A short read is a record beyond the count.
    if (data_in_memory(data) || !last_slot_serve(table)) {
      if (!data_read_slot(data, table->current_record, record_buffer, table->record_length, kErrorRead, kErrorSeek))
        error_exit(kErrorNoCurrent);
      if (table->open_data != nullptr && !data_in_memory(data)) last_slot_keep(table, table->current_record);
    }
  }
  if (slot[kStatusOffset] != kStatusLive) error_exit(kErrorDeleted);
  return slot;
}

void current_record_load(TableDesc* table) {
  const Byte* slot = current_record_slot(table);
  if (slot != record_buffer) std::memcpy(record_buffer, slot, table->record_length);
}

CountedString field_get_string(FieldDesc* field) {
  const Byte* slot = current_record_slot(field->table);
  CountedString result = field_stored_string(field, slot + field->offset);
  table_unlock(field->table);
  return result;
}

double field_get_number(FieldDesc* field) {
  const Byte* slot = current_record_slot(field->table);
  double result = field_stored_number(slot + field->offset);
  table_unlock(field->table);
  return result;
}

CountedString field_get_date(FieldDesc* field) {
  const Byte* slot = current_record_slot(field->table);
  CountedString result = field_stored_date(slot + field->offset);
  table_unlock(field->table);
  return result;
}

double index_next_record(FieldDesc* field) {
  TableDesc* table = field->table;
  if (field->index_kind == 'N') return static_cast<double>(table->current_record) + 1;
  const Byte* slot = current_record_slot(table);
  char key[kKeyBufferSize];
  key[0] = '\0';  // stays empty for a field of another type
  key_from_field(field, slot + field->offset, key);
  IndexHandle* h = &table->index_handle;
  // Of an exclusive table the cursor usually still stands on the current
  // record's entry, where the last locate or step left it.
  if (!idx_cursor_on(h, field->index_number, key, table->current_record) &&
      idx_find(h, field->index_number, key, table->current_record, nullptr, 0) != kIdxOk)
    error_exit(kErrorSeek);
  // The end of the index gives 0; any other failure is a damaged index,
  // not an end.
  std::int16_t r = idx_next(h, field->index_number, nullptr, 0);
  if (r < kIdxNotFound) error_exit(kErrorSeek);
  double result = r != kIdxOk ? 0 : h->record_number;
  table_unlock(table);
  return result;
}

double index_next_after(FieldDesc* field, ConstCountedString value, double record) {
  TableDesc* table = field->table;
  table_ensure_open(table);
  table_lock(table);
  Byte stored[256];
  field_put_string(value, stored, field_size(field));
  char key[kKeyBufferSize] = "";
  key_from_field(field, stored, key);
  IndexHandle* h = &table->index_handle;
  const auto after = static_cast<std::int32_t>(record) + 1;
  std::int16_t r = idx_find(h, field->index_number, key, after, nullptr, 0);
  if (r < kIdxNotFound) error_exit(kErrorSeek);
  double result = r == kIdxNotFound ? 0 : h->record_number;
  table_unlock(table);
  return result;
}
