// Entry values made and taken apart.
#include "dictionary/entry_value.h"

#include <algorithm>

namespace {

// Positions first..first+count-1 of a counted string (those it has).
CountedString positions(ConstCountedString value, int first, int count) {
  // The upper bound is the smaller of the requested end and the value's own length byte, so a
  // short value gives a shorter result and one that ends before first gives an empty string.
  CountedString out = temp_string();
  int length = 0;
  for (int i = first; i < first + count && i <= value[0]; ++i) out[++length] = value[i];
  out[0] = static_cast<Byte>(length);
  return out;
}

// The length of a counted string without its trailing blanks.
int trimmed_length(ConstCountedString s) {
  // The length byte is tested before the character, so a text of blanks alone comes out as 0.
  int length = s[0];
  while (length > 0 && s[length] == ' ') --length;
  return length;
}

}  // namespace

CountedString dictionary_entry_value(char direction, ConstCountedString headword,
                                     ConstCountedString translation) {
  CountedString value = temp_string();
  int length = 0;
  value[++length] = static_cast<Byte>(direction);
  // The padding fixes the translation at position 17 whatever the headword's length: CASA fills
  // positions 2-5 and blanks fill 6-16.
  for (int i = 1; i <= kHeadwordWidth; ++i)
    value[++length] = i <= headword[0] ? headword[i] : ' ';
  // The translation is not padded, so the finished length is 16 plus its length, at most 36.
  for (int i = 1; i <= translation[0] && i <= kTranslationWidth; ++i)
    value[++length] = translation[i];
  value[0] = static_cast<Byte>(length);
  return value;
}

std::string entry_value(char direction, const std::string& headword, const std::string& translation) {
  const size_t translation_length = std::min(translation.size(), static_cast<size_t>(kTranslationWidth));
  std::string value;
  value.reserve(1 + kHeadwordWidth + translation_length);
  value += direction;
  // Append stops at the end of a short headword; the resize then pads direction and headword to 16
  // characters, or changes nothing when 15 were taken.
  value.append(headword, 0, kHeadwordWidth);
  value.resize(1 + kHeadwordWidth, ' ');
  value.append(translation, 0, translation_length);
  return value;
}

CountedString entry_headword_field(ConstCountedString value) { return positions(value, 2, kHeadwordWidth); }

CountedString entry_translation_field(ConstCountedString value) {
  return positions(value, kTranslationStart, kTranslationWidth);
}

// A last position that is not blank is the only sign of a cut, so a headword of exactly 15
// characters answers true as well.
bool entry_headword_may_be_cut(ConstCountedString value) {
  return trimmed_length(entry_headword_field(value)) == kHeadwordWidth;
}

CountedString entry_mirror_start(ConstCountedString value) {
  // Only the first 15 of up to 20 translation characters are read, because they become a headword
  // here.
  ConstCountedString translation = positions(value, kTranslationStart, kHeadwordWidth);
  ConstCountedString headword = entry_headword_field(value);
  CountedString out = temp_string();
  int length = 0;
  // An empty value has no direction letter; 0 stands in for it, and the mirror is then I.
  out[++length] = static_cast<Byte>(mirror_direction(value[0] >= 1 ? static_cast<char>(value[1]) : 0));
  for (int i = 1; i <= kHeadwordWidth; ++i) out[++length] = i <= translation[0] ? translation[i] : ' ';
  // Padding left on would demand blanks that the mirror's unpadded translation does not hold. A
  // headword of 4 letters gives 1 + 15 + 4 = 20 characters.
  const int headword_length = trimmed_length(headword);
  for (int i = 1; i <= headword_length; ++i) out[++length] = headword[i];
  out[0] = static_cast<Byte>(length);
  return out;
}

bool entry_parts(const std::string& value, EntryParts* out) {
  if (value.size() < static_cast<size_t>(kShortestEntry)) return false;
  out->direction = value[0];
  out->headword = entry_headword(value);
  // Trailing blanks stay here, whereas entry_translation removes them.
  out->translation = value.substr(kTranslationStart - 1);
  return true;
}

namespace {

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string entry_headword(const std::string& value) {
  // The size test keeps substr from throwing on an empty value.
  return without_trailing_blanks(value.size() > 1 ? value.substr(1, kHeadwordWidth) : std::string());
}

std::string entry_translation(const std::string& value) {
  return value.size() < static_cast<size_t>(kShortestEntry)
             ? std::string()
             : without_trailing_blanks(value.substr(kTranslationStart - 1));
}
