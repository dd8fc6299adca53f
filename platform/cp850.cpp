// CP850 <-> Unicode tables and UTF-8 encoding and decoding.
#include "platform/cp850.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Codes 80h..FFh.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0h
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8h
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0h
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8h
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0h
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8h
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0h
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// What the PC character set shows for the control codes 00h..1Fh.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
};

// Unicode -> CP850 for 80h..FFh, sorted by Unicode value, built once.
struct ReverseTable {
  std::array<std::pair<char32_t, unsigned char>, 128> entries;
  ReverseTable() {
    // The code is kept beside its Unicode value because sorting loses the index: i = 0 gives
    // {00C7h, 80h}.
    for (int i = 0; i < 128; ++i) entries[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(entries.begin(), entries.end());
  }
};

const ReverseTable& reverse_table() {
  // Built and sorted at the first call; C++ runs this initialisation once even when threads meet
  // here.
  static const ReverseTable table;
  return table;
}

}  // namespace

// The value for text conversion: codes below 80h, control codes included, stay as they are.
// cp850_glyph gives the picture for the screen instead.
char32_t cp850_to_unicode(unsigned char code) {
  return code < 0x80 ? char32_t{code} : kHigh[code - 0x80];
}

char32_t cp850_glyph(unsigned char code) {
  if (code < 0x20) return kControlGlyphs[code];
  if (code == 0x7F) return 0x2302;
  if (code == 0xF0) return U'-';
  if (code == 0xFF) return U' ';
  return cp850_to_unicode(code);
}

// Returns false and leaves *code alone when CP850 lacks the character; cp850_upper and
// cp850_from_utf8_char build on that. The four letters with a dot below lose the dot, so
// converting back gives the plain letter: 1E37h becomes 'l' and stays 'l'.
bool unicode_to_cp850(char32_t ch, unsigned char* code) {
  switch (ch) {
    case 0x1E37: *code = 'l'; return true;
    case 0x1E36: *code = 'L'; return true;
    case 0x1E25: *code = 'h'; return true;
    case 0x1E24: *code = 'H'; return true;
    default: break;
  }
  if (ch < 0x80) {
    *code = static_cast<unsigned char>(ch);
    return true;
  }
  const auto& e = reverse_table().entries;
  // Pairs compare by Unicode value first, and 0 is the lowest code, so the search stops at the
  // first entry not below ch. 00F1h lands on {00F1h, A4h}; a character not in the table lands on a
  // larger one or on the end, hence the test below.
  auto it = std::lower_bound(e.begin(), e.end(), std::make_pair(ch, static_cast<unsigned char>(0)));
  if (it == e.end() || it->first != ch) return false;
  *code = it->second;
  return true;
}

void utf8_append(char32_t ch, std::string& out) {
  // Surrogates and values past 10FFFFh have no UTF-8 form; the replacement character goes out
  // instead, as EF BF BD.
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // The lead byte carries the top bits, each later byte six more: 00F1h gives C0h | 3 = C3h,
    // then 80h | 31h = B1h.
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Returns the bytes used, 0 when the input is empty or ends inside a sequence that is good so far,
// and -1 when it is malformed. *ch is set only on success. min is the smallest value that needs
// the chosen length.
int utf8_decode(const unsigned char* p, std::size_t n, char32_t* ch) {
  if (n == 0) return 0;
  unsigned char b = p[0];
  int len;
  char32_t v;
  char32_t min;
  if (b < 0x80) {
    *ch = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2; v = b & 0x1F; min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3; v = b & 0x0F; min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4; v = b & 0x07; min = 0x10000;
  } else {
    // Stray continuation bytes (80h..BFh), C0h and C1h, which could only begin overlong forms, and
    // F5h upwards, which would pass 10FFFFh.
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    // Tested byte by byte, so a wrong byte is reported before a missing one: E2 94 alone gives 0,
    // but E2 41 gives -1.
    if (static_cast<std::size_t>(i) >= n) return 0;
    if ((p[i] & 0xC0) != 0x80) return -1;
    v = (v << 6) | (p[i] & 0x3F);
  }
  // Refuses what the lead byte alone cannot: E0 80 80 is an overlong 0, ED A0 80 the surrogate
  // D800h, and F4 90 80 80 is 110000h.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
  *ch = v;
  return len;
}

std::string cp850_to_utf8(const unsigned char* text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) utf8_append(cp850_to_unicode(text[i]), out);
  return out;
}

// Works through Unicode, because CP850 keeps no fixed distance between small letters and capitals:
// A4h is 00F1h, less 20h is 00D1h, which is A5h. Without the exception for 00F7h the division sign
// F6h would turn into the multiplication sign 9Eh. A code without a capital comes back unchanged.
unsigned char cp850_upper(unsigned char code) {
  if (code >= 'a' && code <= 'z') return static_cast<unsigned char>(code - 'a' + 'A');
  if (code < 0x80) return code;
  const char32_t ch = cp850_to_unicode(code);
  // The small letters of Latin-1 lie 20h above their capitals (not the
  // division sign, nor the sharp s, which has none).
  if (ch < 0xE0 || ch > 0xFE || ch == 0xF7) return code;
  unsigned char capital = code;
  return unicode_to_cp850(ch - 0x20, &capital) ? capital : code;
}

std::string cp850_upper_text(const std::string& cp850) {
  std::string out = cp850;
  for (char& c : out) c = static_cast<char>(cp850_upper(static_cast<unsigned char>(c)));
  return out;
}

namespace {

constexpr char32_t kCombiningDotBelow = 0x0323;

// The plain capital of each accented CP850 letter.
constexpr struct {
  // A row also makes its code a letter for cp850_is_letter. plain must not be 0, which
  // cp850_plain_capital returns for a code without a row.
  unsigned char code;
  char plain;
} kPlainCapitals[] = {
    {0x83, 'A'}, {0x84, 'A'}, {0x85, 'A'}, {0x86, 'A'}, {0xA0, 'A'}, {0xC6, 'A'},
    {0x8E, 'A'}, {0x8F, 'A'}, {0xB5, 'A'}, {0xB6, 'A'}, {0xB7, 'A'}, {0xC7, 'A'},
    {0x82, 'E'}, {0x88, 'E'}, {0x89, 'E'}, {0x8A, 'E'},
    {0x90, 'E'}, {0xD2, 'E'}, {0xD3, 'E'}, {0xD4, 'E'},
    {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'}, {0xA1, 'I'},
    {0xD6, 'I'}, {0xD7, 'I'}, {0xD8, 'I'}, {0xDE, 'I'},
    {0x93, 'O'}, {0x94, 'O'}, {0x95, 'O'}, {0xA2, 'O'}, {0xE4, 'O'},
    {0x99, 'O'}, {0xE0, 'O'}, {0xE2, 'O'}, {0xE3, 'O'}, {0xE5, 'O'},
    {0x81, 'U'}, {0x96, 'U'}, {0x97, 'U'}, {0xA3, 'U'},
    {0x9A, 'U'}, {0xE9, 'U'}, {0xEA, 'U'}, {0xEB, 'U'},
    {0xA4, 'N'}, {0xA5, 'N'}, {0x87, 'C'}, {0x80, 'C'},
    {0x98, 'Y'}, {0xEC, 'Y'}, {0xED, 'Y'},
};

}  // namespace

// Takes one character off the front of p, which must hold at least one byte. For kNotUtf8 one byte
// is taken, so a caller's loop moves on and tries again at the next byte; *ch and *code are then
// not set. A sequence cut short counts as kNotUtf8 too.
Cp850Fit cp850_from_utf8_char(const unsigned char* p, std::size_t n, std::size_t* taken, char32_t* ch,
                              unsigned char* code) {
  const int used = utf8_decode(p, n, ch);
  if (used <= 0) {
    *taken = 1;
    return Cp850Fit::kNotUtf8;
  }
  *taken = static_cast<std::size_t>(used);
  // Tested before the conversion, which would pass control codes through as they are; kText
  // therefore never yields a code below 20h or 7Fh.
  if (*ch < 0x20 || *ch == 0x7F) return Cp850Fit::kControl;
  return unicode_to_cp850(*ch, code) ? Cp850Fit::kText : Cp850Fit::kNoCode;
}

// lack decides what happens to a character that does not fit, control codes such as a line feed
// included. kMark puts one '?' for each such character or bad byte and cannot fail; kDrop leaves
// characters out but still fails on bad UTF-8. After false, out holds what was converted up to
// that point. out must not be the input string, since it is cleared first.
bool cp850_from_utf8(const std::string& utf8, Cp850Lack lack, std::string* out) {
  out->clear();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t taken = 0;
    char32_t ch = 0;
    unsigned char code = 0;
    const Cp850Fit fit = cp850_from_utf8_char(p + i, utf8.size() - i, &taken, &ch, &code);
    i += taken;
    if (fit == Cp850Fit::kText) {
      out->push_back(static_cast<char>(code));
      continue;
    }
    if (lack == Cp850Lack::kMark) {
      out->push_back('?');
      continue;
    }
    if (fit == Cp850Fit::kNotUtf8) return false;
    if (lack == Cp850Lack::kDrop) continue;
    // A dot below that follows a letter is dropped even in the strict case, so 'l' with 0323h
    // gives the same 'l' as the single character 1E37h. At the start, or after a space, it fails.
    if (ch == kCombiningDotBelow && !out->empty() && cp850_is_letter(static_cast<unsigned char>(out->back())))
      continue;
    return false;
  }
  return true;
}

// Plain ASCII letters have no row and give 0 as well, which is why cp850_is_letter tests their
// ranges itself.
char cp850_plain_capital(unsigned char code) {
  for (const auto& p : kPlainCapitals)
    if (p.code == code) return p.plain;
  return 0;
}

bool cp850_is_letter(unsigned char code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || cp850_plain_capital(code) != 0;
}

namespace {

// The Latin-1 letters made of a base letter and a combining mark.
struct Composition {
  char32_t base, mark, composed;
};
constexpr Composition kCompositions[] = {
    {'A', 0x300, 0xC0}, {'A', 0x301, 0xC1}, {'A', 0x302, 0xC2}, {'A', 0x303, 0xC3}, {'A', 0x308, 0xC4},
    {'A', 0x30A, 0xC5}, {'C', 0x327, 0xC7}, {'E', 0x300, 0xC8}, {'E', 0x301, 0xC9}, {'E', 0x302, 0xCA},
    {'E', 0x308, 0xCB}, {'I', 0x300, 0xCC}, {'I', 0x301, 0xCD}, {'I', 0x302, 0xCE}, {'I', 0x308, 0xCF},
    {'N', 0x303, 0xD1}, {'O', 0x300, 0xD2}, {'O', 0x301, 0xD3}, {'O', 0x302, 0xD4}, {'O', 0x303, 0xD5},
    {'O', 0x308, 0xD6}, {'U', 0x300, 0xD9}, {'U', 0x301, 0xDA}, {'U', 0x302, 0xDB}, {'U', 0x308, 0xDC},
    {'Y', 0x301, 0xDD}, {'a', 0x300, 0xE0}, {'a', 0x301, 0xE1}, {'a', 0x302, 0xE2}, {'a', 0x303, 0xE3},
    {'a', 0x308, 0xE4}, {'a', 0x30A, 0xE5}, {'c', 0x327, 0xE7}, {'e', 0x300, 0xE8}, {'e', 0x301, 0xE9},
    {'e', 0x302, 0xEA}, {'e', 0x308, 0xEB}, {'i', 0x300, 0xEC}, {'i', 0x301, 0xED}, {'i', 0x302, 0xEE},
    {'i', 0x308, 0xEF}, {'n', 0x303, 0xF1}, {'o', 0x300, 0xF2}, {'o', 0x301, 0xF3}, {'o', 0x302, 0xF4},
    {'o', 0x303, 0xF5}, {'o', 0x308, 0xF6}, {'u', 0x300, 0xF9}, {'u', 0x301, 0xFA}, {'u', 0x302, 0xFB},
    {'u', 0x308, 0xFC}, {'y', 0x301, 0xFD}, {'y', 0x308, 0xFF},
};

}  // namespace

// Joins a letter and a following mark into one character, so that CP850 can have a code for it: 6E
// CC 83 ('n' and 0303h) becomes C3 B1.
std::string utf8_composed(const std::string& utf8) {
  std::u32string chars;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t ch;
    const int n = utf8_decode(p + i, utf8.size() - i, &ch);
    // One bad or cut sequence returns the whole input untouched, never a half-joined text.
    if (n <= 0) return utf8;
    i += static_cast<std::size_t>(n);
    bool joined = false;
    if (!chars.empty() && ch >= 0x300 && ch <= 0x36F)
      for (const Composition& c : kCompositions)
        if (c.base == chars.back() && c.mark == ch) {
          // The joined letter replaces its base. It is no base in the table itself, so a second
          // mark stays separate: 'a', 0301h, 0302h gives 00E1h, 0302h.
          chars.back() = c.composed;
          joined = true;
          break;
        }
    // Marks that found no partner, such as 0323h, are kept for the caller to deal with.
    if (!joined) chars.push_back(ch);
  }
  std::string out;
  for (char32_t ch : chars) utf8_append(ch, out);
  return out;
}
