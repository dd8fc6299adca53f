// StarDict dictionaries.
#include "tools/dicmd/stardict_format.h"

#include "tools/dicmd/dictd_format.h"

#include <algorithm>

namespace {

// Builds the four texts of a StarDict dictionary in memory. Words are sorted first, because
// offsets and synonym numbers depend on their final places; one pass then fills .idx and .dict and
// collects the synonyms, which are sorted by the same rule. The .ifo comes last, as it states the
// counts and the size of the finished .idx.
struct Word {
  std::string text;
  std::string definition;
  std::vector<std::string> spellings;  // the others that find it (.syn)
};

// Bytes outside A to Z pass unchanged, so accented UTF-8 letters keep their case and sort after
// ASCII, whatever the locale.
int ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The readers' order: ASCII case ignored first, then the bytes themselves.
bool word_before(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = ascii_lower(static_cast<unsigned char>(a[i]));
    const int y = ascii_lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // Reached when the common length matches without case: "ca" precedes "casa", and for equal
  // lengths the bytes decide, so "Casa" precedes "casa".
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Appends the low 32 bits, highest byte first: 258 becomes the bytes 0, 0, 1, 2.
void put_be32(std::string& out, size_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

StardictDictionary stardict_dictionary(const std::vector<HeadwordGroup>& groups, const Direction& direction,
                                      const RealSpellings& real) {
  std::vector<Word> words;
  for (const HeadwordGroup& g : groups) {
    Word w{g.shown, "", {}};
    for (const std::string& s : alternate_spellings(direction.letter, g.headword, real))
      if (s != g.shown) w.spellings.push_back(s);
    for (const std::string& t : g.translations) w.definition += (w.definition.empty() ? "" : "\n") + shown_text(t);
    words.push_back(std::move(w));
  }
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return word_before(a.text, b.text); });
  StardictDictionary d;
  struct Synonym {
    std::string text;
    size_t word;  // its place in the .idx list
  };
  std::vector<Synonym> synonyms;
  for (size_t k = 0; k < words.size(); ++k) {
    const Word& w = words[k];
    d.idx += w.text;
    d.idx.push_back('\0');
    // The offset is the length of .dict before this definition is added, so the append must
    // follow: definitions of 5 and 7 bytes get offset 0, size 5 and offset 5, size 7.
    put_be32(d.idx, d.dict.size());
    put_be32(d.idx, w.definition.size());
    d.dict += w.definition;
    for (const std::string& s : w.spellings) synonyms.push_back({s, k});
  }
  std::stable_sort(synonyms.begin(), synonyms.end(),
                   [](const Synonym& a, const Synonym& b) { return word_before(a.text, b.text); });
  for (const Synonym& s : synonyms) {
    d.syn += s.text;
    d.syn.push_back('\0');
    put_be32(d.syn, s.word);
  }
  // The .ifo holds the description on one line: its lines are joined, its
  // paragraphs parted by <br>, which readers show as a line break.
  std::string one_line, description = export_description(direction);
  // Lines "   A", "   B", an empty one and "   C" become "A B<br>C": indentation is dropped, and
  // no space is put at the start or after a <br>. A final newline adds no <br>, since the loop
  // stops at the end of the text.
  for (size_t at = 0; at < description.size();) {
    size_t end = description.find('\n', at);
    if (end == std::string::npos) end = description.size();
    const std::string line = description.substr(at, end - at);
    const size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos)
      one_line += "<br>";
    else
      one_line += (one_line.empty() || one_line.back() == '>' ? "" : " ") + line.substr(text);
    at = end + 1;
  }
  d.ifo = std::string("StarDict's dict ifo file\n") + "version=2.4.2\n" + "wordcount=" +
          std::to_string(words.size()) + "\n" + "synwordcount=" + std::to_string(synonyms.size()) + "\n" +
          "idxfilesize=" + std::to_string(d.idx.size()) + "\n" + "bookname=" + direction.title + " (dic)\n" +
          "sametypesequence=m\n" + "description=" + one_line + "\n";
  return d;
}
