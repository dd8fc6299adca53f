// The stored form of field values inside a record (layout in data_file.h):
// how a text, a number or a date is put into the bytes of its field and
// read back out.  The table layer builds records and search values with the
// put operations and decodes the record buffer with the get operations.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/counted_string.h"

struct FieldDesc;

// Stores a text into the size bytes of a text field (size = width + 1): at
// most size - 1 characters, the rest of them 0x00, the length in the last
// byte.
void field_put_string(ConstCountedString source, Byte* destination, std::uint16_t size);

// The 8 bytes of a number field: the double, little-endian.
void field_put_number(double value, Byte* destination);
double field_stored_number(const Byte* stored);

// The 8 bytes of a date field from a date value DDMMYYYY: stored as
// YYYYMMDD.  Characters missing from a shorter value are taken as "0".
void field_put_date(ConstCountedString date, Byte* destination);

// The value of a text field whose stored bytes start at stored, as a scratch
// string.  A stored length above the field's width is damage in the data
// file: error 30, rather than reading past the field.
CountedString field_stored_string(const FieldDesc* field, const Byte* stored);

// The date value DDMMYYYY of a date field, as a scratch string.
CountedString field_stored_date(const Byte* stored);

// What a text field of a record holds, judged by a reader that trusts
// nothing in the file.
enum class StoredTextVerdict {
  kSound,            // text: the characters
  kLengthPastWidth,  // the stored length byte passes the field's width
  kNotItsKey,        // the field's key (field_key.h) would not be its text: a
                     // NUL inside it, or bytes other than 0x00 after its end
};

struct StoredText {
  StoredTextVerdict verdict;
  int length;        // the stored length byte
  std::string text;  // kSound: the characters (CP850)
};

// The text field of a record slot (record: the slot's first byte, as
// data_decode_slot gives it), judged.  Ends nothing and reads nothing past
// the field.
StoredText field_read_text(const FieldDesc* field, const Byte* record);
