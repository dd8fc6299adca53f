// Dates held as text: a date value is a counted string of 8 digits DDMMYYYY.
// This module orders date values, turns them into day numbers and gives the
// closeness test of the "near" search.  The digits are not validated; a
// position past the end of a shorter string reads as "0".
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"

// Scratch string YYYYMMDD: plain string order of sort keys is date order.
CountedString date_sort_key(ConstCountedString d);

// String comparison of the sort keys: 1 or 0.  Equality of dates is plain
// string_eq / string_ne.
int16_t date_lt(ConstCountedString a, ConstCountedString b);
int16_t date_le(ConstCountedString a, ConstCountedString b);
int16_t date_gt(ConstCountedString a, ConstCountedString b);
int16_t date_ge(ConstCountedString a, ConstCountedString b);

// A day number that grows by one per day (Julian leap rule: every fourth
// year, no century correction); only differences are meaningful.
int32_t date_to_day_number(ConstCountedString d);

// 1 when the day numbers differ by less than 30, else 0.
int16_t date_near(ConstCountedString a, ConstCountedString b);
