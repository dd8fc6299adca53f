// record_locate: index searches by operator, and the record scan.
#include "tables/record_locate.h"

#include "runtime/dates.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/strings.h"
#include "tables/data_file.h"
#include "tables/field_key.h"
#include "tables/field_storage.h"
#include "tables/record_read.h"
#include "runtime/error_numbers.h"

std::int16_t num_ne(double a, double b) { return a != b; }
std::int16_t num_lt(double a, double b) { return a < b; }
std::int16_t num_le(double a, double b) { return a <= b; }
std::int16_t num_gt(double a, double b) { return a > b; }
std::int16_t num_ge(double a, double b) { return a >= b; }
std::int16_t num_eq(double a, double b) { return a == b; }

namespace {

// The comparison functions of each operator, by field type.
struct Comparisons {
  TextCompare text;
  NumberCompare number;
  TextCompare date;
};

constexpr Comparisons kComparisons[] = {
    {nullptr, nullptr, nullptr},                 // 0: no operator
    {string_lt, num_lt, date_lt},                // locate_lt
    {string_le, num_le, date_le},                // locate_le
    {string_eq, num_eq, string_eq},              // locate_eq
    {string_ne, num_ne, string_ne},              // locate_ne
    {string_ge, num_ge, date_ge},                // locate_ge
    {string_gt, num_gt, date_gt},                // locate_gt
    {string_similar, num_near, date_near},       // locate_near
};
constexpr int kOperators = sizeof kComparisons / sizeof kComparisons[0];

// compare(field value, search value) for the value decoded from stored.
bool value_matches(const FieldDesc* field, const Byte* stored, const FieldValue& value, const Comparisons& c) {
  switch (field->type) {
    case 'L': return c.text(field_stored_string(field, stored), value.text()) != 0;
    case 'N': return c.number(field_stored_number(stored), value.number()) != 0;
    case 'F': return c.date(field_stored_date(stored), value.text()) != 0;
    default: return false;
  }
}

// The stepping test: the current record's value, read as the getters read it.
bool current_matches(FieldDesc* field, const FieldValue& value, const Comparisons& c) {
  current_record_load(field->table);
  bool match = value_matches(field, record_buffer + field->offset, value, c);
  table_unlock(field->table);
  return match;
}

// The engine's answers other than found / not found mean a damaged or
// unreadable index: not a "no such record".
std::int16_t checked(std::int16_t r) {
  if (r < kIdxNotFound) error_exit(kErrorSeek);
  return r;
}

// Puts the search value into the record buffer in its stored form.
void store_search_value(const FieldDesc* field, const FieldValue& value) {
  Byte* at = record_buffer + field->offset;
  switch (field->type) {
    case 'L': field_put_string(value.text(), at, field_size(field)); break;
    case 'N': field_put_number(value.number(), at); break;
    case 'F': field_put_date(value.text(), at); break;
    default: break;
  }
}

// Steps from the entry under the cursor with next (idx_next or idx_prev)
// until the current record satisfies the comparison.
void step_until_match(FieldDesc* field, const FieldValue& value, const Comparisons& c,
                      std::int16_t (*step)(IndexHandle*, int, void*, int)) {
  TableDesc* table = field->table;
  IndexHandle* h = &table->index_handle;
  table->current_record = h->record_number;
  while (!current_matches(field, value, c)) {
    std::int16_t r = checked(step(h, field->index_number, nullptr, 0));
    table->current_record = h->record_number;
    if (r != kIdxOk) {
      table_status = kTableNone;
      return;
    }
  }
}

// A locate is mostly followed by a walk along the index (a page of the
// list): the records of the current entry and of those after it in its
// leaf are asked for at once, so that the walk does not wait for each in
// turn.
void prefetch_following(TableDesc* table, const FieldDesc* field) {
  constexpr int kAhead = 10;
  std::int32_t records[kAhead];
  const DataFile data = table_data_file(table);
  data_prefetch_slot(data, table->current_record);
  const int n = idx_peek_records(&table->index_handle, field->index_number, records, kAhead);
  for (int i = 0; i < n; ++i) data_prefetch_slot(data, records[i]);
}

void index_search(FieldDesc* field, const FieldValue& value, std::int16_t op, const char* key) {
  TableDesc* table = field->table;
  IndexHandle* h = &table->index_handle;
  const Comparisons& c = kComparisons[op];
  std::int16_t r = checked(idx_find(h, field->index_number, key, 0, nullptr, 0));
  switch (op) {
    case locate_eq:
      table->current_record = h->record_number;
      if (r != kIdxGreaterRecord) table_status = kTableNone;
      break;
    case locate_ge:
      table->current_record = h->record_number;
      if (r == kIdxNotFound) {
        table_status = kTableNone;
        break;
      }
      prefetch_following(table, field);
      break;
    case locate_gt:
      if (r == kIdxNotFound) {
        table_status = kTableNone;
        break;
      }
      step_until_match(field, value, c, idx_next);
      break;
    case locate_lt:
    case locate_le:
      if (r == kIdxNotFound && checked(idx_last(h, field->index_number, nullptr, 0)) != kIdxOk) {
        table_status = kTableNone;
        break;
      }
      step_until_match(field, value, c, idx_prev);
      break;
    default:
      break;
  }
}

bool value_fits(const FieldDesc* field, const FieldValue& value) {
  switch (field->type) {
    case 'L':
    case 'F': return !value.is_number() && value.text() != nullptr;
    case 'N': return value.is_number();
    default: return true;
  }
}

}  // namespace

void record_scan(FieldDesc* field, const FieldValue& value, TextCompare text, NumberCompare number,
                 TextCompare date) {
  TableDesc* table = field->table;
  const Comparisons c{text, number, date};
  table_unlock(table);
  auto count = static_cast<std::int64_t>(record_count(table));
  if (count < 1) {
    table_status = kTableNone;
    return;
  }
  DataFile data = table_data_file(table);
  bool matched = false;
  std::int64_t n = 1;
  for (; n <= count && n <= INT32_MAX; ++n) {
    table_lock(table);
    auto k = static_cast<std::int32_t>(n);
    table->current_record = k;
    // One read serves the status byte and the value.
    if (!data_read_slot(data, k, record_buffer, table->record_length, kErrorRead, kErrorSeek))
      error_exit(kErrorRead);
    matched = record_buffer[kStatusOffset] == kStatusLive &&
              value_matches(field, record_buffer + field->offset, value, c);
    table_unlock(table);
    if (matched) break;
  }
  table->current_record = static_cast<std::int32_t>(n);
  table_lock(table);
  if (!matched) table_status = kTableNone;
}

void record_locate(FieldDesc* field, const FieldValue& value, std::int16_t op) {
  table_status = kTableFound;
  TableDesc* table = field->table;
  table_ensure_open(table);
  if (!value_fits(field, value)) error_exit(kErrorRead);
  store_search_value(field, value);
  bool indexed = field->index_kind != 'N';
  char key[kKeyBufferSize] = "";
  if (indexed) key_from_field(field, record_buffer + field->offset, key);
  table_lock(table);
  if (op >= 1 && op < kOperators) {
    const Comparisons& c = kComparisons[op];
    if (op == locate_ne || op == locate_near || !indexed)
      record_scan(field, value, c.text, c.number, c.date);
    else
      index_search(field, value, op, key);
  }
  table_unlock(table);
}

void record_locate_string(FieldDesc* field, ConstCountedString value, std::int16_t op) {
  record_locate(field, FieldValue(value), op);
}

void record_locate_date(FieldDesc* field, ConstCountedString date, std::int16_t op) {
  record_locate(field, FieldValue(date), op);
}

void record_locate_number(FieldDesc* field, double value, std::int16_t op) {
  record_locate(field, FieldValue(value), op);
}
