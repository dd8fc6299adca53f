// record_append and record_delete.
//
// Order of the writes of an append, so that a failure at any step leaves
// nothing that a later read would take for a record:
//   1. the free chain is popped (the header gets the slot's link) or, with
//      an empty chain, the slot goes after the last whole slot of the file;
//   2. the slot is written; a failed write at the end is cut off again;
//   3. the keys are inserted; when one fails, the keys inserted so far are
//      removed and the slot is pushed back on the chain.
// A delete removes the keys first, then marks the slot free and only then
// makes it the head of the chain.
#include "tables/record_write.h"

#include <cstring>
#include <vector>

#include "runtime/program.h"
#include "tables/data_file.h"
#include "tables/field_key.h"
#include "runtime/error_numbers.h"

namespace {

bool takes_value(char type) { return type == 'L' || type == 'N' || type == 'F'; }

// Builds the live record in the record buffer; values that do not match
// the fields end the program before anything is written.
void build_record(TableDesc* table, std::initializer_list<FieldValue> values) {
  std::memset(record_buffer, 0, table->record_length);
  record_buffer[kStatusOffset] = kStatusLive;
  const FieldValue* value = values.begin();
  for (FieldDesc* f = table->first_field; field_of(f, table); f = f->next_field) {
    if (!takes_value(f->type)) continue;
    if (value == values.end() || value->is_number() != (f->type == 'N') ||
        (!value->is_number() && value->text() == nullptr))
      error_exit(kErrorWrite);
    Byte* at = record_buffer + f->offset;
    if (f->type == 'L')
      field_put_string(value->text(), at, field_size(f));
    else if (f->type == 'N')
      field_put_number(value->number(), at);
    else
      field_put_date(value->text(), at);
    ++value;
  }
  if (value != values.end()) error_exit(kErrorWrite);
}

// Removes the keys of record n for the indexed fields before stop.
void remove_keys_before(TableDesc* table, FieldDesc* stop, std::int32_t n) {
  char key[kKeyBufferSize];
  for (FieldDesc* f = table->first_field; f != stop; f = f->next_field) {
    if (f->index_kind == 'N') continue;
    key[0] = '\0';  // a field of another type has the empty key
    key_from_field(f, record_buffer + f->offset, key);
    idx_delete(&table->index_handle, f->index_number, key, n);
  }
}

// Pushes slot n on the free chain: the slot is marked first, so that the
// chain never names a slot that is not free.
void push_free_slot(DataFile data, std::int32_t n) {
  std::int32_t head = data_read_free_head(data);
  data_write_free_slot(data, n, head);
  data_write_free_head(data, n);
}

// Clamps a record number given as a double to the int32 range (toward
// zero); NaN gives 0.
std::int32_t record_number_from(double n) {
  if (!(n > -2147483648.0)) return n != n ? 0 : INT32_MIN;
  if (n >= 2147483648.0) return INT32_MAX;
  return static_cast<std::int32_t>(n);
}

}  // namespace

void record_append(TableDesc* table, std::initializer_list<FieldValue> values) {
  record_slot_forget(table);
  table_ensure_open(table);
  build_record(table, values);
  table_lock(table);
  DataFile data = table_data_file(table);
  std::int32_t head = data_read_free_head(data);
  std::int32_t n;
  if (head == 0) {
    // The record goes after the last whole slot.  A partial slot at the end
    // (an append cut short) is no record and is written over.  A file
    // shorter than its header slot is damaged: nothing is written to it.
    std::int64_t slots = data_slot_count(data);
    if (slots < 1) error_exit(kErrorRead);
    if (slots > INT32_MAX) error_exit(kErrorWrite);
    n = static_cast<std::int32_t>(slots);
    if (!data_append_slot(data, n, record_buffer)) error_exit(kErrorWrite);
  } else {
    data_pop_free_slot(data, head);
    n = head;
    data_write_slot(data, n, record_buffer, table->record_length);
  }
  char key[kKeyBufferSize];
  for (FieldDesc* f = table->first_field; field_of(f, table); f = f->next_field) {
    if (f->index_kind == 'N') continue;
    key[0] = '\0';  // a field of another type has the empty key
    key_from_field(f, record_buffer + f->offset, key);
    IndexHandle* h = &table->index_handle;
    bool unique = f->index_kind == 'U';
    std::int16_t r = unique ? idx_insert_unique(h, f->index_number, key, n, nullptr, 0)
                            : idx_insert(h, f->index_number, key, n, nullptr, 0);
    if (r != kIdxOk) {
      remove_keys_before(table, f, n);
      push_free_slot(data, n);
      error_exit(unique ? kErrorDuplicateKey : kErrorWrite);
    }
  }
  table_unlock(table);
  table->current_record = n;
}

void record_append_texts(TableDesc* table, const ConstCountedString* texts, size_t count) {
  table_ensure_open(table);
  size_t i = 0;
  // Free slots are taken one by one, as any append takes them.
  while (i < count && (table->shared || data_read_free_head(table_data_file(table)) != 0))
    record_append(table, {texts[i++]});
  constexpr size_t kBatch = 4096;
  const size_t length = table->record_length;
  std::vector<Byte> slots;
  char key[kKeyBufferSize];
  while (i < count) {
    const DataFile data = table_data_file(table);
    const std::int64_t first = data_slot_count(data);
    if (first < 1) error_exit(kErrorRead);
    const size_t batch = count - i < kBatch ? count - i : kBatch;
    if (first + static_cast<std::int64_t>(batch) > INT32_MAX) error_exit(kErrorWrite);
    slots.resize(batch * length);
    for (size_t k = 0; k < batch; ++k) {
      build_record(table, {texts[i + k]});
      std::memcpy(slots.data() + k * length, record_buffer, length);
    }
    const auto n0 = static_cast<std::int32_t>(first);
    if (!data_append_slots(data, n0, slots.data(), static_cast<std::int32_t>(batch))) error_exit(kErrorWrite);
    for (size_t k = 0; k < batch; ++k) {
      const Byte* record = slots.data() + k * length;
      const std::int32_t n = n0 + static_cast<std::int32_t>(k);
      for (FieldDesc* f = table->first_field; field_of(f, table); f = f->next_field) {
        if (f->index_kind == 'N') continue;
        key[0] = '\0';
        key_from_field(f, record + f->offset, key);
        const bool unique = f->index_kind == 'U';
        IndexHandle* h = &table->index_handle;
        // Texts given in key order (an import) go in at the end of the
        // leaf of the one before, mostly, which the engine's insertion in
        // rising order finds without a descent; the file is the same.
        const std::int16_t r = unique ? idx_insert_unique(h, f->index_number, key, n, nullptr, 0)
                                      : idx_insert_ascending(h, f->index_number, key, n, nullptr, 0);
        if (r != kIdxOk) error_exit(unique ? kErrorDuplicateKey : kErrorWrite);
      }
    }
    table->current_record = n0 + static_cast<std::int32_t>(batch) - 1;
    i += batch;
  }
}

void record_delete(TableDesc* table, double n) {
  std::int32_t k = record_number_from(n);
  record_slot_forget(table);
  table_ensure_open(table);
  table_lock(table);
  DataFile data = table_data_file(table);
  if (!(n >= 1)) error_exit(kErrorBadDelete);
  // A whole slot k means k <= record count; a fractional n also needs the
  // count itself.
  if (!data_read_slot(data, k, record_buffer, table->record_length, kErrorRead, kErrorSeek) ||
      (n != k && data_slot_count(data) - 1 < n))
    error_exit(kErrorBadDelete);
  if (record_buffer[kStatusOffset] != kStatusLive) error_exit(kErrorDeleted);
  char key[kKeyBufferSize];
  for (FieldDesc* f = table->first_field; field_of(f, table); f = f->next_field) {
    if (f->index_kind == 'N') continue;
    key[0] = '\0';  // a field of another type has the empty key
    key_from_field(f, record_buffer + f->offset, key);
    // Another program's record lock on the entry: it is asked again, with
    // the index let go in between so that the lock's owner can release it.
    std::int16_t r = idx_delete(&table->index_handle, f->index_number, key, k);
    while (r == kIdxLockedByOther && table->shared) {
      table_index_pause(table);
      r = idx_delete(&table->index_handle, f->index_number, key, k);
    }
    if (r != kIdxOk) error_exit(kErrorBadDelete);
  }
  push_free_slot(data, k);
  table_unlock(table);
}
