// The typed-word rules.
#include "dictionary/typed_word.h"

#include <algorithm>

#include "platform/cp850.h"

namespace {

// Bytes outside a-z stay as they are, accented letters included: árbol becomes áRBOL.
void upper_az_in_place(std::string* text) {
  for (char& c : *text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The text without its leading blanks, cut to a word field and then without
// its trailing blanks, a-z upper-cased, made in *out with one copy.
void word_field(const std::string& cp850, std::string* out) {
  size_t begin = 0;
  const size_t size = cp850.size();
  while (begin < size && cp850[begin] == ' ') ++begin;
  // The width counts from the first byte that is not blank, so leading blanks take no room from
  // the word. Trailing blanks go after the cut, since the cut may itself end on one.
  size_t end = std::min(size, begin + static_cast<size_t>(kWordFieldWidth));
  while (end > begin && cp850[end - 1] == ' ') --end;
  out->assign(cp850, begin, end - begin);
  upper_az_in_place(out);
}

}  // namespace

std::string trim_blanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

std::string upper_az(const std::string& cp850) {
  std::string out = cp850;
  upper_az_in_place(&out);
  return out;
}

bool typed_word(const std::string& utf8, std::string* cp850) {
  std::string text;
  // On failure *cp850 is left untouched.
  if (!cp850_from_utf8(utf8, Cp850Lack::kDrop, &text)) return false;
  *cp850 = trim_blanks(text);
  upper_az_in_place(cp850);
  return true;
}

// *out is filled even when a fault is returned, so callers must look at the result first. The
// initial is made plain last: árbol is áRBOL after word_field and ARBOL at the end, with inner
// accents kept.
HeadwordFault typeable_headword(const std::string& cp850, std::string* out) {
  word_field(cp850, out);
  if (out->empty() || !holds_letter(*out)) return HeadwordFault::kNoLetter;
  if (out->find(' ') != std::string::npos) return HeadwordFault::kBlank;
  const unsigned char initial = headword_initial(static_cast<unsigned char>((*out)[0]));
  if (initial == 0) return HeadwordFault::kInitial;
  (*out)[0] = static_cast<char>(initial);
  return HeadwordFault::kNone;
}

// Returns 0 when the byte has no plain capital, which the callers take as a refusal.
unsigned char headword_initial(unsigned char cp850) {
  if (cp850 >= 'a' && cp850 <= 'z') return static_cast<unsigned char>(cp850 - 'a' + 'A');
  if (cp850 >= 'A' && cp850 <= 'Z') return cp850;
  return static_cast<unsigned char>(cp850_plain_capital(cp850));
}

// Unlike typeable_headword it refuses nothing: inner blanks and an accented initial stay, and a
// text of blanks gives "".
std::string stored_translation(const std::string& cp850) {
  std::string out;
  word_field(cp850, &out);
  return out;
}

bool holds_letter(const std::string& cp850) {
  for (char c : cp850)
    if (cp850_is_letter(static_cast<unsigned char>(c))) return true;
  return false;
}

FieldWord field_word(const std::string& typed) {
  FieldWord w;
  w.word = trim_blanks(typed);
  if (w.word.empty()) {
    w.fault = FieldWordFault::kEmpty;
    return w;
  }
  if (const size_t blank = w.word.find(' '); blank != std::string::npos) {
    w.fault = FieldWordFault::kBlank;
    // The blank is kept with the first word: "casa blanca" leaves "casa ".
    w.kept = w.word.substr(0, blank + 1);
    return w;
  }
  const auto is_capital = [](unsigned char c) { return c >= 'A' && c <= 'Z'; };
  w.initial = static_cast<unsigned char>(upper_az(w.word.substr(0, 1))[0]);
  // Only an initial that is no capital after upper-casing is rewritten: "casa" keeps its small c
  // in word, while "árbol" becomes "Arbol" with initial A.
  if (const unsigned char plain = headword_initial(w.initial); plain != 0 && !is_capital(w.initial)) {
    w.word[0] = static_cast<char>(plain);
    w.initial = plain;
  }
  if (!is_capital(w.initial)) {
    w.fault = FieldWordFault::kInitial;
    return w;
  }
  // kept holds the word in the case typed, sought in capitals: "Arbol" and "ARBOL". Neither is cut
  // to a field width here.
  w.kept = w.word;
  w.sought = upper_az(w.word);
  return w;
}
