// StarDict dictionaries.
#include "tools/dicmd/stardict_format.h"

#include <algorithm>

namespace {

struct Word {
  std::string text;
  std::string definition;
};

int ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The readers' order: ASCII case ignored first, then the bytes themselves.
bool word_before(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = ascii_lower(static_cast<unsigned char>(a[i]));
    const int y = ascii_lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void put_be32(std::string& out, size_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

StardictDictionary stardict_dictionary(const std::vector<HeadwordGroup>& groups, const Direction& direction) {
  std::vector<Word> words;
  for (const HeadwordGroup& g : groups) {
    Word w{export_headword(g.headword), ""};
    for (const std::string& t : g.translations) w.definition += (w.definition.empty() ? "" : "\n") + t;
    words.push_back(std::move(w));
  }
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return word_before(a.text, b.text); });
  StardictDictionary d;
  for (const Word& w : words) {
    d.idx += w.text;
    d.idx.push_back('\0');
    put_be32(d.idx, d.dict.size());
    put_be32(d.idx, w.definition.size());
    d.dict += w.definition;
  }
  d.ifo = std::string("StarDict's dict ifo file\n") + "version=2.4.2\n" + "wordcount=" +
          std::to_string(words.size()) + "\n" + "idxfilesize=" + std::to_string(d.idx.size()) + "\n" +
          "bookname=" + direction.title + " (dic)\n" + "sametypesequence=m\n" +
          "description=The " + direction.title + " entries of the dic dictionary, exported by dicmd.\n";
  return d;
}
