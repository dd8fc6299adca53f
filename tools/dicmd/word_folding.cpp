// The folding of typed words.
#include "tools/dicmd/word_folding.h"

#include <array>

#include "platform/cp850.h"

namespace {

// The variants of every folded byte, built once from the folding itself.
const std::array<std::vector<unsigned char>, 256>& variant_table() {
  // The table is filled at the first call, and only once even if several threads arrive together.
  static const std::array<std::vector<unsigned char>, 256> table = [] {
    std::array<std::vector<unsigned char>, 256> t;
    for (int b = 0; b < 256; ++b) t[fold_byte(static_cast<unsigned char>(b))].push_back(static_cast<unsigned char>(b));
    return t;
  }();
  return table;
}

}  // namespace

// Unaccented small letters are shifted by arithmetic: 'b' is 98 - 97 + 65 = 66, 'B'. The rest
// depend on cp850_plain_capital, where zero means no change.
unsigned char fold_byte(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 'a' + 'A');
  if (const char plain = cp850_plain_capital(b)) return static_cast<unsigned char>(plain);
  return b;
}

// Folds byte for byte, so length and positions match the input.
std::string fold_text(const std::string& cp850) {
  std::string out = cp850;
  for (char& c : out) c = static_cast<char>(fold_byte(static_cast<unsigned char>(c)));
  return out;
}

const std::vector<unsigned char>& fold_variants(unsigned char folded) { return variant_table()[folded]; }
