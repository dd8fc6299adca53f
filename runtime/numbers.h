// Numbers and their text forms.  Every number of the application is a
// double; this module turns numbers into text and back, truncates them,
// formats them through a picture of "#" digit places (decimal comma, points
// as thousands separators) and gives the closeness test of the "near" search.
// Results are scratch strings.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"

// Truncation toward zero to a 16-bit integer, as counts, positions and key
// numbers are used by the library.  Values beyond the 16-bit range saturate
// at -32768 / 32767; NaN gives 0.
int16_t num_to_int16(double x);

// Shortest plain decimal text of x: "%.18lf" without trailing zeros (never
// the first character) and without a trailing ".".  3 -> "3", 2.5 -> "2.5",
// -0.0 -> "-0".  A text longer than 255 characters is cut at 255.
CountedString num_to_string(double x);

// The number at the start of the text (blanks skipped, sign, digits, ".",
// exponent; scanned as "%lE"); 0 when there is none.  Trailing text ignored.
double num_from_string(ConstCountedString s);

// x truncated toward zero.
double num_int(double x);

// x formatted through picture: "#" places for digits, "," the decimal comma,
// other characters copied (a "." before the first digit becomes a blank).
// Too many integer digits turn every "#" into "*".  Never rounds.  The result
// has the length of picture.
CountedString num_format(ConstCountedString picture, double x);

// 1 when |a - b| < b / 10 (so never for a negative b), else 0.
int16_t num_near(double a, double b);

// Put c in front of / after the characters of s, in place (length + 1).  A
// string of 255 characters is full: prepending drops its last character,
// appending leaves it unchanged.
void string_prepend_char(Byte c, CountedString s);
void string_append_char(Byte c, CountedString s);
