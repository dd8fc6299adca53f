// Small helpers of the dictionary program over counted strings: literals,
// assignment to a variable of the block within its capacity, and joining.
#pragma once

#include <cstddef>
#include <string>

#include "app/library.h"
#include "platform/cp850.h"
#include "app/variables.h"

// A literal as a scratch counted string (texts are CP850 bytes).
inline CountedString lit(const char* text) { return string_from_text(text); }

// var = value, cut to the variable's capacity.
template <std::size_t Size>
inline void assign(Byte (&var)[Size], ConstCountedString value) {
  static_assert(Size >= 2 && Size <= 256);
  string_assign(var, value, static_cast<int>(Size - 1));
}

// a + b.
inline CountedString cat(ConstCountedString a, ConstCountedString b) { return string_concat(a, b); }
inline CountedString cat(ConstCountedString a, ConstCountedString b, ConstCountedString c) {
  return string_concat(string_concat(a, b), c);
}

// s padded with blanks and cut to exactly width characters.
inline CountedString pad(ConstCountedString s, int width) {
  return string_left(string_concat(s, string_replicate(lit(" "), width)), width);
}

// prefix + place + suffix as one line of exactly width characters.  A place
// too long for the line loses its beginning, marked "...", so that its end
// (a file's own name) is still told.
inline CountedString fit_place(ConstCountedString prefix, ConstCountedString place, ConstCountedString suffix,
                               int width = 80) {
  const int room = width - prefix[0] - suffix[0];
  if (place[0] > room) place = room > 3 ? cat(lit("..."), string_right(place, room - 3)) : lit("");
  return pad(cat(prefix, place, suffix), width);
}

// True when the variable's text equals the literal.
inline bool is(ConstCountedString s, const char* text) { return string_eq(s, lit(text)) != 0; }

// Stored text as it is shown: in proper capitals.  Stored text upper-cases
// only a-z, so an accented letter keeps its small form there (CASáU); the
// screens and prints show its capital (CASÁU).  The stored bytes, and the
// keys built from them, stay as they are.
inline CountedString shown(ConstCountedString s) {
  CountedString out = temp_string();
  out[0] = s[0];
  for (int i = 1; i <= s[0]; ++i) {
    const Byte c = s[i];
    // Below 80h only a-z have capitals (cp850_upper's own first rule).
    out[i] = c >= 0x80 ? cp850_upper(c) : c >= 'a' && c <= 'z' ? static_cast<Byte>(c - 'a' + 'A') : c;
  }
  return out;
}

// A text of the standard library as a scratch counted string (cut at 255)
// and back.
inline CountedString counted(const std::string& text) {
  CountedString s = temp_string();
  const std::size_t n = text.size() < 255 ? text.size() : 255;
  s[0] = static_cast<Byte>(n);
  for (std::size_t i = 0; i < n; ++i) s[i + 1] = static_cast<Byte>(text[i]);
  return s;
}
inline std::string text_of(ConstCountedString s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

