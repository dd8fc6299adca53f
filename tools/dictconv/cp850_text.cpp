// UTF-8 to CP850 and the letter rules of dictionary entries.
#include "tools/dictconv/cp850_text.h"

#include "platform/cp850.h"

namespace {

// Converts text one character at a time through the platform's code table, and classifies the
// resulting bytes with one table of accented letters. That table serves two purposes:
// plain_capital reads the base letter from it, and is_letter takes a byte found there as a letter.
// The converter in turn uses is_letter on its own last output byte to decide whether a combining
// dot can be dropped.
constexpr char32_t kCombiningDotBelow = 0x0323;

// Plain capital of each accented CP850 letter, as a first letter.
constexpr struct {
  unsigned char cp850;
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

bool utf8_to_cp850(const std::string& utf8, std::string& out) {
  out.clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch;
    const int taken = utf8_decode(bytes + i, utf8.size() - i, &ch);
    if (taken <= 0) return false;
    i += static_cast<size_t>(taken);
    // The dot is dropped only when the byte just written is a letter: "l" followed by U+0323 gives
    // "l". At the start of the text or after a digit it goes on to the code table like any other
    // character.
    if (ch == kCombiningDotBelow && !out.empty() &&
        is_letter(static_cast<unsigned char>(out.back())))
      continue;
    unsigned char code;
    // The PC glyphs of the control codes (smileys, arrows) are no text.
    if (!unicode_to_cp850(ch, &code) || code < 0x20 || code == 0x7F) return false;
    out.push_back(static_cast<char>(code));
  }
  return true;
}

std::string upper_ascii(const std::string& cp850) {
  std::string out = cp850;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Lower-case and capital forms both give the capital: 0xA4 and 0xA5 both return 'N'. Plain A-Z and
// a-z are not in the table and return 0, so is_letter tests them separately.
char plain_capital(unsigned char cp850) {
  for (const auto& p : kPlainCapitals)
    if (p.cp850 == cp850) return p.plain;
  return 0;
}

bool is_letter(unsigned char cp850) {
  return (cp850 >= 'A' && cp850 <= 'Z') || (cp850 >= 'a' && cp850 <= 'z') ||
         plain_capital(cp850) != 0;
}
