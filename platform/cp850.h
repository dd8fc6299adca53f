// Code page 850, the character set of every text inside the program, and
// UTF-8, the character set of the terminal.  The console shows each of the
// 256 codes as its Unicode character; typed UTF-8 characters become their
// CP850 byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode character of a CP850 code as text: 00h..1Fh and 7Fh are the
// control characters themselves.
char32_t cp850_to_unicode(unsigned char code);

// The Unicode character the screen shows for a CP850 code: the glyphs of
// the PC character set for 01h..1Fh and 7Fh (smileys, arrows, the house),
// a blank for 00h and FFh, a hyphen for the soft hyphen F0h.
char32_t cp850_glyph(unsigned char code);

// The CP850 code of a Unicode character, with the Asturian letters CP850
// lacks given as their base letter (U+1E37 l with dot below -> "l", U+1E25
// h with dot below -> "h", and their capitals).  False when CP850 has no such
// character; *code is then untouched.
bool unicode_to_cp850(char32_t ch, unsigned char* code);

// Appends the UTF-8 form of ch to out (a value past U+10FFFF or a surrogate
// gives U+FFFD).
void utf8_append(char32_t ch, std::string& out);

// Decodes one UTF-8 character from the n bytes at p.  Returns the number of
// bytes it takes (1..4) and sets *ch; 0 when the bytes are a valid but
// incomplete start (more bytes needed); -1 when they are not valid UTF-8
// (overlong forms, surrogates and stray continuation bytes included), in
// which case the first byte should be dropped.
int utf8_decode(const unsigned char* p, std::size_t n, char32_t* ch);

// CP850 text to UTF-8 (controls kept as they are), for tests and messages.
std::string cp850_to_utf8(const unsigned char* text, std::size_t n);

// The capital of a CP850 letter: A-Z for a-z, and the capital of an accented
// small letter where CP850 has one (a acute gives A acute, n tilde gives N
// tilde); every other code as it is.  Stored text upper-cases only a-z, so
// a text is shown in proper capitals through this.
unsigned char cp850_upper(unsigned char code);
std::string cp850_upper_text(const std::string& cp850);

// ---- UTF-8 text into CP850 ---------------------------------------------------

// What one character of UTF-8 text is in CP850.
enum class Cp850Fit {
  kText,     // a printable character: *code holds its byte
  kControl,  // a control character (below U+0020, or U+007F)
  kNoCode,   // a character CP850 has no code for
  kNotUtf8,  // bytes that are not UTF-8, or a character cut off at the end
};

// Takes one character from the n > 0 bytes at p.  *taken is the number of
// bytes it takes (1 for bytes that are not UTF-8, so that the caller can go
// on after them); *ch is the character (for kText, kControl, kNoCode) and
// *code its byte (kText only).
Cp850Fit cp850_from_utf8_char(const unsigned char* p, std::size_t n, std::size_t* taken, char32_t* ch,
                              unsigned char* code);

// What cp850_from_utf8 does with what CP850 cannot hold.
enum class Cp850Lack {
  // False at bytes that are not UTF-8, at a character CP850 has no code for
  // and at a control character.  A combining dot below after a letter, the
  // second half of an Asturian l or h with dot below written in two, is
  // left out (the letter alone stands for it, as for the precomposed ones).
  kRefuse,
  // False at bytes that are not UTF-8; characters CP850 has no code for and
  // control characters are left out, as the keyboard leaves them out.
  kDrop,
  // Never false: bytes that are not UTF-8 (each byte), characters CP850 has
  // no code for and control characters each become "?", for text from
  // outside that is only shown or printed.
  kMark,
};

// UTF-8 text as CP850 bytes in *out (emptied first; on false it holds the
// part before the fault).
bool cp850_from_utf8(const std::string& utf8, Cp850Lack lack, std::string* out);

// ---- Letters ---------------------------------------------------------------------

// The plain capital A-Z that an accented or tilded CP850 letter stands for
// (a acute -> A, N tilde -> N, c cedilla -> C, y diaeresis -> Y, ...); 0 for
// a byte that is no such letter, A-Z and a-z included.
char cp850_plain_capital(unsigned char code);

// True when the byte is a letter: A-Z, a-z or one of CP850's accented
// letters.
bool cp850_is_letter(unsigned char code);

// UTF-8 text with each Latin letter followed by a combining accent (acute,
// grave, circumflex, tilde, diaeresis, ring, cedilla) put in its composed
// form, as Unicode's composition (NFC) does for them: "cancio" U+0301 "n"
// becomes "canción".  Other text, and bytes that are not UTF-8, as they are.
std::string utf8_composed(const std::string& utf8);
