// Text of the word list turned into the program's character set: UTF-8 in,
// CP850 bytes out, with the dictionary's letter rules (upper-casing of a-z
// only, and the plain capital that stands for an accented initial).
#pragma once

#include <string>

// Converts UTF-8 text to CP850 with the platform's code table.  The
// Asturian letters CP850 lacks become their base letter (l with dot below
// gives l, h with dot below gives h, and a combining dot below after a
// letter is dropped).  Returns false, leaving
// `out` partly filled, when the text is not valid UTF-8, holds a control
// character, or holds a character CP850 has no code for.
bool utf8_to_cp850(const std::string& utf8, std::string& out);

// Upper-cases a-z and keeps every other byte, as the program does.
std::string upper_ascii(const std::string& cp850);

// The plain capital A-Z that an accented or tilded CP850 letter stands for
// as a first letter (a acute -> A, N tilde -> N, c cedilla -> C, ...);
// 0 when the byte is no such letter.
char plain_capital(unsigned char cp850);

// True when the byte is a letter: A-Z, a-z or one of CP850's accented letters.
bool is_letter(unsigned char cp850);
