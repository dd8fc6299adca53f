// The stored form of field values inside a record (layout in data_file.h):
// how a text, a number or a date is put into the bytes of its field and
// read back out.  The table layer builds records and search values with the
// put operations and decodes the record buffer with the get operations.
#pragma once

#include <cstdint>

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
