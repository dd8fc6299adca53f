// Key texts: the text under which a record stands in a field's index.  The
// engine compares keys byte by byte as unsigned values, a prefix first, so
// each encoding below sorts as its values do.
//
//   text "L":   the stored characters, cut to 99 (the stored padding is
//               0x00, so the key is the text itself; case and blanks kept)
//   date "F":   the 8 stored digits YYYYMMDD
//   number "N": 0 (and -0) is "!".  Otherwise, from "%.18le" of v:
//               [blank when v < 0] E1 E0 M0 M1 ... Mk
//               E1 E0 the tens and units digits of the exponent (the
//               hundreds digit is not used), each c turned into 95 - c when
//               the exponent is negative; M0.. the 19 mantissa digits
//               without their trailing zeros.  For v < 0 every byte after
//               the blank becomes 95 - byte.  Examples:
//                 1 -> 30 30 31      10 -> 30 31 31     0.5 -> 2F 2E 35
//                 2.5 -> 30 30 32 35       -2.5 -> 20 2F 2F 2D 2A
//               Infinities and NaN have no decimal form: +inf and NaN get
//               "~" (after every number), -inf a lone blank (before every
//               number).
#pragma once

#include "runtime/counted_string.h"

struct FieldDesc;

inline constexpr int kKeyBufferSize = 100;

// Writes the NUL-terminated key of the field value whose stored bytes start
// at stored into key.  A field of another type leaves key as it is.
void key_from_field(const FieldDesc* field, const Byte* stored, char key[kKeyBufferSize]);

// The number encoding above, into key (at most 23 bytes with the NUL).
void key_from_number(double value, char key[kKeyBufferSize]);
