// Typed words and their folding.
#include "tools/dicmd/typed_word.h"

#include <array>

#include "platform/cp850.h"
#include "tools/dictconv/cp850_text.h"

namespace {

// The variants of every folded byte, built once from the folding itself.
const std::array<std::vector<unsigned char>, 256>& variant_table() {
  static const std::array<std::vector<unsigned char>, 256> table = [] {
    std::array<std::vector<unsigned char>, 256> t;
    // Going upwards through the bytes keeps each list ascending: 65 ('A') enters list 65 before 97
    // ('a') does.
    for (int b = 0; b < 256; ++b) t[fold_byte(static_cast<unsigned char>(b))].push_back(static_cast<unsigned char>(b));
    return t;
  }();
  return table;
}

}  // namespace

// Decodes, converts, trims and upper-cases in a local string, so *cp850 is left alone when the
// text is refused. Text of blanks alone succeeds with an empty word.
bool typed_word(const std::string& utf8, std::string* cp850) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch;
    const int taken = utf8_decode(bytes + i, utf8.size() - i, &ch);
    // Refusing zero as well as negative counts also guarantees that each round moves i forward.
    if (taken <= 0) return false;
    i += static_cast<size_t>(taken);
    unsigned char code;
    // Control characters and DEL are dropped like unknown characters: "ca", a tab and "sa" end up
    // as "CASA".
    if (unicode_to_cp850(ch, &code) && code >= 0x20 && code != 0x7F) out.push_back(static_cast<char>(code));
  }
  size_t begin = out.find_first_not_of(' ');
  size_t end = out.find_last_not_of(' ');
  out = begin == std::string::npos ? std::string() : out.substr(begin, end - begin + 1);
  *cp850 = upper_ascii(out);
  return true;
}

// A zero from plain_capital means there is no plain letter, and the byte stays.
unsigned char fold_byte(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 'a' + 'A');
  if (const char plain = plain_capital(b)) return static_cast<unsigned char>(plain);
  return b;
}

std::string fold_text(const std::string& cp850) {
  std::string out = cp850;
  for (char& c : out) c = static_cast<char>(fold_byte(static_cast<unsigned char>(c)));
  return out;
}

// The reference stays valid, as the table is static.
const std::vector<unsigned char>& fold_variants(unsigned char folded) { return variant_table()[folded]; }
