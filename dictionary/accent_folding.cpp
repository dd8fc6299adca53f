// The folding of accents and case over CP850, built once from the code page.
#include "dictionary/accent_folding.h"

#include <array>

#include "dictionary/typed_word.h"
#include "platform/cp850.h"

namespace {

constexpr unsigned char kFoldedEnye = 0xA5;  // Ñ in CP850

// The plain capital of each letter of Latin-1 from U+00C0 to U+00FF, '.'
// where the character is no letter of ours (×, ÷) or has no plain capital.
constexpr char kLatin1Plain[] =
    "AAAAAAACEEEEIIII"   // U+00C0
    "DNOOOOO.OUUUUY.S"   // U+00D0: Ð Ñ ... × Ø ... Þ ß
    "AAAAAAACEEEEIIII"   // U+00E0
    "DNOOOOO.OUUUUY.Y";  // U+00F0

unsigned char fold_of(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 'a' + 'A');
  if (b < 0x80) return b;
  const char32_t u = cp850_to_unicode(b);
  if (u == U'\u00D1' || u == U'\u00F1') return kFoldedEnye;
  if (u == U'\u0131') return 'I';  // dotless i
  if (u >= 0xC0 && u <= 0xFF && kLatin1Plain[u - 0xC0] != '.') return static_cast<unsigned char>(kLatin1Plain[u - 0xC0]);
  return b;
}

struct Tables {
  std::array<unsigned char, 256> fold{};
  std::array<std::vector<unsigned char>, 256> variants;
};

const Tables& tables() {
  static const Tables t = [] {
    Tables made;
    for (int b = 0; b < 256; ++b) {
      made.fold[b] = fold_of(static_cast<unsigned char>(b));
      made.variants[made.fold[b]].push_back(static_cast<unsigned char>(b));
    }
    return made;
  }();
  return t;
}

}  // namespace

unsigned char accent_fold_byte(unsigned char cp850) { return tables().fold[cp850]; }

std::string accent_fold(const std::string& cp850) {
  std::string out = cp850;
  for (char& c : out) c = static_cast<char>(accent_fold_byte(static_cast<unsigned char>(c)));
  return out;
}

const std::vector<unsigned char>& accent_variants(unsigned char folded) { return tables().variants[folded]; }

unsigned char plain_initial(unsigned char cp850) { return headword_initial(cp850); }

std::string accent_case_key(const std::string& cp850) { return cp850_upper_text(cp850); }

namespace {

// The small letter of an accented CP850 capital, or the byte itself.
unsigned char small_of(unsigned char b) {
  if (b < 0x80) return b;
  const char32_t u = cp850_to_unicode(b);
  // The capitals of Latin-1 lie 20h below their small letters (not the
  // multiplication sign).
  if (u < 0xC0 || u > 0xDE || u == 0xD7) return b;
  unsigned char small = b;
  return unicode_to_cp850(u + 0x20, &small) ? small : b;
}

}  // namespace

std::string accent_small(const std::string& cp850) {
  std::string out = cp850;
  for (char& c : out) c = static_cast<char>(small_of(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> accent_case_spellings(const std::string& cp850, std::size_t most) {
  std::vector<std::string> out = {cp850};
  for (std::size_t i = 0; i < cp850.size(); ++i) {
    const auto b = static_cast<unsigned char>(cp850[i]);
    if (b < 0x80) continue;
    const unsigned char other = cp850_upper(b) != b ? cp850_upper(b) : small_of(b);
    if (other == b) continue;
    const std::size_t before = out.size();
    for (std::size_t k = 0; k < before && out.size() < most; ++k) {
      out.push_back(out[k]);
      out.back()[i] = static_cast<char>(other);
    }
  }
  return out;
}
