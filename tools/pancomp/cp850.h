// Code page 850 for the panel compiler: panel texts are written in UTF-8 and
// stored as CP850 bytes.
#pragma once

#include <cstdint>

// The Unicode character CP850 byte b (0x80..0xFF) shows; below 0x80 the byte
// is ASCII.
uint32_t cp850_to_unicode(unsigned char b);

// The CP850 byte for Unicode character c, or -1 when CP850 has none.  The
// Asturian letters that CP850 lacks become their base letter (U+1E37 gives
// "l", U+1E25 gives "h"), as everywhere else in the system.
int cp850_from_unicode(uint32_t c);
