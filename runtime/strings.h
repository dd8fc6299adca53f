// String functions over counted strings: assignment, concatenation, slices,
// comparison, search, case and blank handling, character codes, and the
// deletion of a file named by a counted string.  Every string-valued
// operation returns a scratch string (counted_string.h); none allocates.
//
// Counts and positions arrive as doubles, as the application holds every
// number; each is truncated toward zero to a 16-bit integer before use
// (num_to_int16 in numbers.h).  Positions are 1-based.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"

// Copies src into the variable dst, keeping at most max_len (0..255)
// characters.  dst may be the same buffer as src; dst needs max_len + 1 bytes.
void string_assign(CountedString dst, ConstCountedString src, int max_len);

// a followed by b, cut to 255 characters (b loses its tail).
CountedString string_concat(ConstCountedString a, ConstCountedString b);

// The first n characters (all of s when n exceeds its length; empty for n <= 0).
CountedString string_left(ConstCountedString s, double n);
// The last n characters (all of s when n exceeds its length; empty for n <= 0).
CountedString string_right(ConstCountedString s, double n);
// count characters from position start; empty when start < 1, start past the
// end or count < 1; count is cut to what remains.
CountedString string_substr(ConstCountedString s, double start, double count);
// Exactly width characters (width 0..255): those of s from position from on,
// blanks where s has no character (past its end, or before position 1).
CountedString string_window(ConstCountedString s, int from, int width);
// s repeated n times, stopping at exactly 255 characters; empty for n <= 0
// or an empty s.
CountedString string_replicate(ConstCountedString s, double n);

// One character whose code is the low 8 bits of n.
CountedString string_chr(double n);
// Code (0..255) of the first character, 0 for the empty string.
double string_asc(ConstCountedString s);
// The length.
double string_len(ConstCountedString s);

// a..z to A..Z; every other byte, CP850 accented letters included, unchanged.
CountedString string_upper(ConstCountedString s);
// Without leading / trailing blanks (20h only).
CountedString string_ltrim(ConstCountedString s);
CountedString string_rtrim(ConstCountedString s);

// First position p >= start at which needle occurs in haystack, else 0.
// An empty needle occurs at start when start lies inside the haystack.
double string_at(ConstCountedString needle, ConstCountedString haystack, double start);

// Unsigned byte order over the common length, then the shorter first: the
// difference of the first unequal bytes, else La - Lb.  No case folding, no
// blank filling.
int16_t string_compare(ConstCountedString a, ConstCountedString b);
int16_t string_eq(ConstCountedString a, ConstCountedString b);
int16_t string_ne(ConstCountedString a, ConstCountedString b);
int16_t string_lt(ConstCountedString a, ConstCountedString b);
int16_t string_le(ConstCountedString a, ConstCountedString b);
int16_t string_gt(ConstCountedString a, ConstCountedString b);
int16_t string_ge(ConstCountedString a, ConstCountedString b);

// 1 when a occurs in b or b occurs in a, else 0.
int16_t string_similar(ConstCountedString a, ConstCountedString b);

// Deletes the file whose name is the text of name ("\" separates
// directories; a name that does not exist as spelled matches ignoring ASCII
// case).  0 on success, -1 on failure (also for a name holding a NUL byte,
// which could only ever name some other file).  Never ends the program.
int16_t file_delete(ConstCountedString name);
