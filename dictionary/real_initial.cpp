// Real initials from the mirror entries.
#include "dictionary/real_initial.h"

#include <algorithm>
#include <array>

#include "dictionary/accent_folding.h"
#include "dictionary/entry_value.h"
#include "dictionary/typed_word.h"
#include "platform/cp850.h"

namespace {

// A text as the headword it is stored as (cut to 15, without padding); ""
// when it can be none.
std::string as_headword(const std::string& cp850) {
  std::string h;
  if (typeable_headword(cp850, &h) != HeadwordFault::kNone) return "";
  if (h.size() > static_cast<size_t>(kHeadwordWidth)) h.resize(kHeadwordWidth);
  while (!h.empty() && h.back() == ' ') h.pop_back();
  return h;
}

}  // namespace

// For I ARBOL áRBOL the key sought is the mirror direction and ARBOL padded. Each entry under it
// whose translation folds back to ARBOL votes with its first byte.
unsigned char mirror_initial(EntryIndex& index, const std::string& value) {
  EntryParts parts;
  if (!entry_parts(value, &parts) || parts.headword.empty()) return 0;
  const auto initial = static_cast<unsigned char>(parts.headword[0]);
  // Only a letter that some accented letter is made: A, E, I, O, U, N, C, Y.
  static const auto made = [] {
    std::array<bool, 256> t{};
    for (int b = 0x80; b < 0x100; ++b) t[static_cast<unsigned char>(cp850_plain_capital(static_cast<unsigned char>(b)))] = true;
    // Bytes that have no plain capital map to 0 and mark that slot, so it is cleared again.
    t[0] = false;
    return t;
  }();
  if (!made[initial] || parts.translation.find(' ') != std::string::npos) return 0;
  std::string key = as_headword(parts.translation);
  if (key.empty()) return 0;
  // Padding comes before the direction byte is put in front, so the key spans the whole headword
  // field. Unpadded, CASA would also match the entries of CASAR.
  key.resize(kHeadwordWidth, ' ');
  key.insert(key.begin(), mirror_direction(parts.direction));
  const std::string own = accent_case_key(parts.headword);
  unsigned char found = 0;
  bool plain = false, disagree = false;
  std::string mirror;
  for (bool more = index.seek(key, &mirror); more && mirror.compare(0, key.size(), key) == 0;
       more = index.next(&mirror)) {
    const std::string translation = entry_translation(mirror);
    if (translation.empty() || accent_case_key(as_headword(translation)) != own) continue;
    const auto first = static_cast<unsigned char>(translation[0]);
    if (first < 0x80) {
      plain = true;
    } else {
      const unsigned char capital = cp850_upper(first);
      // é and É give the same capital and agree; é and è do not, and once set, disagree stays set
      // whatever follows.
      disagree = disagree || (found != 0 && found != capital);
      found = capital;
    }
  }
  // With no mirror found is still 0, so that case needs no test of its own.
  return plain || disagree ? 0 : found;
}

void lookup_real_initials(EntryIndex& index, std::vector<LookupAnswer>* answers) {
  for (LookupAnswer& a : *answers) a.initial = mirror_initial(index, a.value);
}

std::string with_initial(const std::string& value, unsigned char initial) {
  std::string out = value;
  // Byte 0 is the direction, so the headword begins at byte 1.
  if (initial != 0 && out.size() > 1) out[1] = static_cast<char>(initial);
  return out;
}

bool SortedValuesIndex::seek(const std::string& key, std::string* value) {
  // The binary search needs the values sorted bytewise. The position stays in at_ for next().
  at_ = static_cast<std::size_t>(std::lower_bound(values_.begin(), values_.end(), key) - values_.begin());
  if (at_ >= values_.size()) return false;
  *value = values_[at_];
  return true;
}

bool SortedValuesIndex::next(std::string* value) {
  // Steps before reading, so a seek must come first: from a fresh index this would skip the first
  // value.
  if (++at_ >= values_.size()) return false;
  *value = values_[at_];
  return true;
}
