// The typed-word rules.
#include "dictionary/typed_word.h"

#include "platform/cp850.h"

std::string trim_blanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

std::string upper_az(const std::string& cp850) {
  std::string out = cp850;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool typed_word(const std::string& utf8, std::string* cp850) {
  std::string text;
  if (!cp850_from_utf8(utf8, Cp850Lack::kDrop, &text)) return false;
  *cp850 = upper_az(trim_blanks(text));
  return true;
}

HeadwordFault typeable_headword(const std::string& cp850, std::string* out) {
  *out = trim_blanks(upper_az(trim_blanks(cp850)).substr(0, static_cast<size_t>(kWordFieldWidth)));
  if (out->empty() || !holds_letter(*out)) return HeadwordFault::kNoLetter;
  if (out->find(' ') != std::string::npos) return HeadwordFault::kBlank;
  const unsigned char initial = headword_initial(static_cast<unsigned char>((*out)[0]));
  if (initial == 0) return HeadwordFault::kInitial;
  (*out)[0] = static_cast<char>(initial);
  return HeadwordFault::kNone;
}

unsigned char headword_initial(unsigned char cp850) {
  if (cp850 >= 'a' && cp850 <= 'z') return static_cast<unsigned char>(cp850 - 'a' + 'A');
  if (cp850 >= 'A' && cp850 <= 'Z') return cp850;
  return static_cast<unsigned char>(cp850_plain_capital(cp850));
}

std::string stored_translation(const std::string& cp850) {
  return trim_blanks(upper_az(trim_blanks(cp850)).substr(0, static_cast<size_t>(kWordFieldWidth)));
}

bool holds_letter(const std::string& cp850) {
  for (char c : cp850)
    if (cp850_is_letter(static_cast<unsigned char>(c))) return true;
  return false;
}
