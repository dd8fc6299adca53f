// Appending and deleting records.  Both keep the data file, its free-record
// chain and every index of the table in step; there is no update of a live
// record in place.  Freed slots are reused last freed first, and the data
// file grows only when the chain is empty.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/counted_string.h"
#include "tables/field_storage.h"
#include "tables/table.h"

// One value of record_append: a counted string for a text field ("L") or a
// date field ("F", DDMMYYYY), a number for a number field ("N").
class FieldValue {
 public:
  FieldValue(ConstCountedString text) : text_(text) {}  // NOLINT: implicit by design
  FieldValue(double number) : number_(number), is_number_(true) {}  // NOLINT
  FieldValue(int number) : number_(number), is_number_(true) {}     // NOLINT

  bool is_number() const { return is_number_; }
  ConstCountedString text() const { return text_; }
  double number() const { return number_; }

 private:
  ConstCountedString text_ = nullptr;
  double number_ = 0;
  bool is_number_ = false;
};

// Appends a record holding values, one for every field of the table that
// takes a value (types "L", "N", "F"), in field order; the new record
// becomes current.  Texts longer than their field are cut to its width.
// Errors: 31 when a write fails, a key cannot be inserted, or the values do
// not match the fields (then before anything is written); 18 when a unique
// index holds the key already; 30 when a read fails or the free chain is
// damaged.  A failing append takes back what it did (its index entries and
// its slot, which goes on the free chain), so that earlier records, the
// chain and the indexes stay as they were.
void record_append(TableDesc* table, std::initializer_list<FieldValue> values);

// Appends one record for each text (counted strings) to a table whose one
// field that takes a value is a text field: the same records, record
// numbers and keys as record_append of each in turn, but the slots that go
// after the end of the file are written many at once, and their keys
// inserted after them; texts in key order go in quickest.  For a working table that no other program reads and
// that is thrown away when its building fails: a key that cannot be
// inserted ends the program (error 31, 18 for a unique index) with records
// of the batch left without their keys.  A shared table gets record_append
// for each.
void record_append_texts(TableDesc* table, const ConstCountedString* texts, size_t count);

// Deletes record n (truncated toward zero): removes its keys from every
// index, marks the slot free and pushes it on the free chain.  The current
// record does not change.  Errors: 22 n outside 1..record count or a key
// that cannot be removed; 21 the record is deleted already; 30 / 31 a read
// or write fails.
void record_delete(TableDesc* table, double n);
