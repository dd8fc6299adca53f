// Searching a table by comparison: record_locate makes current the record
// whose field value compares with a search value as the operator asks, and
// leaves table_status 0 (found) or 1 (none).  On an indexed field the
// operators lt, le, eq, ge and gt search the field's index; ne, near, and
// every operator on a field without index read the table record by record
// (record_scan).  Among equal keys the index orders entries by record
// number.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"
#include "tables/record_write.h"
#include "tables/table.h"

// Operator codes; any other code leaves the table as it is (status 0).
inline constexpr std::int16_t locate_lt = 1;    // f < v
inline constexpr std::int16_t locate_le = 2;    // f <= v
inline constexpr std::int16_t locate_eq = 3;    // f = v
inline constexpr std::int16_t locate_ne = 4;    // f != v
inline constexpr std::int16_t locate_ge = 5;    // f >= v
inline constexpr std::int16_t locate_gt = 6;    // f > v
inline constexpr std::int16_t locate_near = 7;  // f near v

// Comparisons of two numbers: 1 when the relation holds, else 0.
std::int16_t num_ne(double a, double b);
std::int16_t num_lt(double a, double b);
std::int16_t num_le(double a, double b);
std::int16_t num_gt(double a, double b);
std::int16_t num_ge(double a, double b);
std::int16_t num_eq(double a, double b);

using TextCompare = std::int16_t (*)(ConstCountedString, ConstCountedString);
using NumberCompare = std::int16_t (*)(double, double);

// Searches field's table for a record whose field value f satisfies
// "f op value"; sets current_record and table_status.  locate_ge and
// locate_eq end on the first entry whose key is not below (equals) the
// search key, locate_gt on the first record above the value, locate_lt on
// the last below it, locate_le on the first equal one or else the last
// below.  Not found: status 1, and current_record is what the search ended
// on (0 off either end of the index, the next greater key for a missed
// locate_eq, record count + 1 after a scan).  The value's kind must fit the
// field (a number for "N", a counted string for "L" and "F"), else error
// 30.  A damaged index ends the program with error 102.
void record_locate(FieldDesc* field, const FieldValue& value, std::int16_t op);

// record_locate with a text, a date DDMMYYYY, or a number.
void record_locate_string(FieldDesc* field, ConstCountedString value, std::int16_t op);
void record_locate_date(FieldDesc* field, ConstCountedString date, std::int16_t op);
void record_locate_number(FieldDesc* field, double value, std::int16_t op);

// Reads the table in record order from record 1 and stops at the first live
// record whose value f gives compare(f, value) = 1, using the comparison for
// the field's type.  Must be called with the table lock taken once (as
// record_locate holds it); it releases the lock between records and takes
// it again at the end, except when the table holds no records.  Status 1
// and current_record = count + 1 when nothing matches.
void record_scan(FieldDesc* field, const FieldValue& value, TextCompare text, NumberCompare number,
                 TextCompare date);
