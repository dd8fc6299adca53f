// Counted strings and the scratch ring: the text type of the whole program.
// A counted string is a byte buffer whose byte 0 holds the length L (0..255)
// and bytes 1..L the CP850 characters; nothing past L is ever read.  Every
// string-valued library operation hands its result out of a ring of 40
// scratch buffers of 256 bytes, taken in turn and never freed.
#pragma once

#include <cstdint>

using Byte = unsigned char;
using CountedString = Byte*;             // a counted string the callee may write
using ConstCountedString = const Byte*;  // a counted string only read

inline constexpr int kScratchBuffers = 40;
inline constexpr int kScratchSize = 256;

// Advances the ring index by one (39 wraps to 0) and returns that buffer.
// The first buffer handed out after start-up is number 1.
CountedString temp_string();

// Steps the ring index back by one (0 wraps to 39): the buffer just taken is
// handed out again by the next temp_string().
void temp_release();

// A scratch counted string holding the characters of a NUL-terminated text,
// cut at 255 characters.
CountedString string_from_text(const char* text);

// Length of a counted string.
inline int cs_len(ConstCountedString s) { return s[0]; }
