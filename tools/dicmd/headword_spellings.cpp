// Spellings of exported headwords.
#include "tools/dicmd/headword_spellings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "dictionary/accent_folding.h"
#include "dictionary/dictionary_table.h"
#include "dictionary/typed_word.h"
#include "platform/cp850.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dictconv/dictd_source.h"
#include "tools/dictconv/freedict_entry.h"

#ifndef DIC_FREEDICT_DIR
// The folder used when the build names none; a non-empty environment variable of the same name
// goes before either.
#define DIC_FREEDICT_DIR "/usr/share/dictd"
#endif

namespace {

// RealSpellings::of returns a reference, so its empty answer must outlive the call.
const std::set<std::string> kNone;

// Strips spaces only, at both ends; a text of nothing but spaces becomes empty.
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Each character of UTF-8 text through f; text that is no UTF-8 as it is.
template <typename F>
std::string map_text(const std::string& utf8, F f) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch;
    const int n = utf8_decode(p + i, utf8.size() - i, &ch);
    // One bad sequence gives back the whole input, dropping what was already mapped, so a result
    // is never half converted.
    if (n <= 0) return utf8;
    i += static_cast<size_t>(n);
    utf8_append(f(ch), out);
  }
  return out;
}

// The stored headword (UTF-8, unpadded) that a word list headword becomes;
// empty when it becomes none.
std::string stored_headword(const std::string& cp850) {
  // The key is cut to kHeadwordWidth before its padding goes, so a long word list headword is
  // filed under the same cut form as its entry.
  std::string key;
  if (typeable_headword(cp850, &key) != HeadwordFault::kNone) return "";
  return utf8_from_cp850(trimmed(key.substr(0, kHeadwordWidth)));
}

}  // namespace

std::string word_list_index_path() {
  const char* dir = std::getenv("DIC_FREEDICT_DIR");
  return std::string(dir != nullptr && dir[0] != '\0' ? dir : DIC_FREEDICT_DIR) + "/freedict-spa-ast.index";
}

std::string word_list_data_path() {
  const char* dir = std::getenv("DIC_FREEDICT_DIR");
  const std::string base = std::string(dir != nullptr && dir[0] != '\0' ? dir : DIC_FREEDICT_DIR) + "/freedict-spa-ast.dict";
  // The compressed file as Debian installs it, or the plain one.
  return ::access((base + ".dz").c_str(), F_OK) == 0 ? base + ".dz" : base;
}

// Keeps a spelling only if lower case alone would not give it: CAMIóN and camión both come to
// camión, so nothing is stored, while ARBOL against árbol differs and is kept. An empty text on
// either side is passed over.
void RealSpellings::add(char direction, const std::string& stored_utf8, const std::string& real_utf8) {
  if (stored_utf8.empty() || real_utf8.empty()) return;
  if (lower_text(real_utf8) == lower_text(shown_text(stored_utf8))) return;
  spellings_[std::string(1, direction) + stored_utf8].insert(real_utf8);
}

namespace {

// Both add_initial and initial_of must build their keys here, or a pair put in under one form
// would not be found under the other. The tab parts the headword from the translation.
std::string initial_key(char direction, const std::string& headword_cp850, const std::string& translation_cp850) {
  return std::string(1, direction) + accent_case_key(headword_cp850) + "\t" + accent_case_key(translation_cp850);
}

// The stored headword (CP850, unpadded) a text becomes; "" when none.
std::string stored_headword_cp850(const std::string& cp850) {
  std::string key;
  if (typeable_headword(cp850, &key) != HeadwordFault::kNone) return "";
  return trimmed(key.substr(0, kHeadwordWidth));
}

}  // namespace

void RealSpellings::add_initial(char direction, const std::string& headword_cp850,
                                const std::string& translation_cp850, unsigned char first) {
  if (headword_cp850.empty() || translation_cp850.empty()) return;
  // An ASCII initial is recorded as 0 rather than left out, so that a pair spelled both plain and
  // accented ends up with two members and counts as undecided.
  initials_[initial_key(direction, headword_cp850, translation_cp850)].insert(first < 0x80 ? 0 : cp850_upper(first));
}

unsigned char RealSpellings::initial_of(const std::string& value_cp850) const {
  EntryParts parts;
  if (!entry_parts(value_cp850, &parts)) return 0;
  const auto it = initials_.find(initial_key(parts.direction, parts.headword, parts.translation));
  // Answers only when the word list agrees on one initial. 0 thus stands for an unknown pair, a
  // plain initial and a disputed one alike.
  if (it == initials_.end() || it->second.size() != 1) return 0;
  return *it->second.begin();
}

bool RealSpellings::load(const std::string& index_path, const std::string& data_path, std::string* problem) {
  // Emptied before anything can fail, so a load that returns false leaves no spellings from an
  // earlier one. A single article that does not parse is skipped and does not fail the load.
  spellings_.clear();
  initials_.clear();
  std::string index_text, data;
  if (!dictd_read_file(index_path, index_text, *problem) || !dictd_read_file(data_path, data, *problem)) return false;
  std::vector<DictdIndexLine> lines;
  size_t bad_line = 0;
  if (!dictd_parse_index(index_text, lines, bad_line)) {
    *problem = index_path + " line " + std::to_string(bad_line) + " is no index line";
    return false;
  }
  std::set<std::pair<uint64_t, uint64_t>> seen;
  for (const DictdIndexLine& line : lines) {
    if (dictd_is_metadata(line.headword)) continue;
    // The offset is tested first because the subtraction is unsigned and would wrap. With 100
    // bytes of data, offset 90 and length 20, 20 exceeds the remaining 10 and the line is skipped.
    if (line.offset > data.size() || line.length > data.size() - line.offset) continue;
    // Index lines that name the same stretch of data share one article, which is parsed once.
    if (!seen.insert({line.offset, line.length}).second) continue;
    FreedictEntry entry;
    if (!freedict_parse_entry(data.substr(line.offset, line.length), entry)) continue;
    std::string castilian;
    // A headword that CP850 cannot hold drops the whole article; a translation that it cannot
    // hold, below, drops only itself.
    if (!cp850_from_utf8(entry.headword, Cp850Lack::kRefuse, &castilian)) continue;
    add(kDirectionCastilian, stored_headword(castilian), trimmed(entry.headword));
    const std::string castilian_stored = stored_headword_cp850(castilian);
    const std::string castilian_spelled = trimmed(castilian);
    // A translation of one word is the headword of the reverse entry.
    for (const std::string& t : entry.translations) {
      std::string asturian;
      if (!cp850_from_utf8(t, Cp850Lack::kRefuse, &asturian)) continue;
      const std::string stored = stored_translation(asturian);
      // The test keeps the first-character access below off an empty string.
      if (!castilian_spelled.empty())
        add_initial(kDirectionCastilian, castilian_stored, stored,
                    static_cast<unsigned char>(castilian_spelled[0]));
      // The same pair turned round: the translation becomes the headword and the Castilian
      // headword the translation, as the reverse entry holds them.
      if (stored.find(' ') == std::string::npos && !stored.empty())
        add_initial(kDirectionAsturian, stored_headword_cp850(stored), stored_translation(castilian),
                    static_cast<unsigned char>(trimmed(asturian)[0]));
      // A translation of several words has given its Castilian initial above, but is no headword
      // and so adds no spelling.
      if (stored.find(' ') != std::string::npos) continue;
      add(kDirectionAsturian, stored_headword(stored), trimmed(t));
    }
  }
  return true;
}

// The reference is good until the next load, which empties the map.
const std::set<std::string>& RealSpellings::of(char direction, const std::string& stored_utf8) const {
  const auto it = spellings_.find(std::string(1, direction) + stored_utf8);
  return it == spellings_.end() ? kNone : it->second;
}

std::string shown_text(const std::string& stored_utf8) {
  return map_text(stored_utf8, [](char32_t ch) {
    unsigned char code;
    // ASCII letters keep their case, and characters without a CP850 code pass unchanged; only the
    // accented ones are raised.
    if (ch < 0x80 || !unicode_to_cp850(ch, &code)) return ch;
    return cp850_to_unicode(cp850_upper(code));
  });
}

std::string lower_text(const std::string& utf8) {
  return map_text(utf8, [](char32_t ch) -> char32_t {
    if ((ch >= U'A' && ch <= U'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) return ch + 0x20;
    // Here the small letter follows its capital directly, unlike the 0x20 step of Latin-1.
    if (ch == 0x1E36 || ch == 0x1E24) return ch + 1;  // L and H with dot below
    return ch;
  });
}

std::string plain_text(const std::string& utf8) {
  return map_text(lower_text(utf8), [](char32_t ch) -> char32_t {
    unsigned char code;
    if (ch < 0x80 || !unicode_to_cp850(ch, &code)) return ch;
    if (code < 0x80) return code;  // the letters with a dot below
    // The plain letter comes as a capital and is moved to lower case, so árbol gives arbol; 0
    // means there is none, and the character stays.
    const char plain = cp850_plain_capital(code);
    return plain != 0 ? static_cast<char32_t>(plain - 'A' + 'a') : ch;
  });
}

// The stored headword's own forms come first, then those of the word list. For ARBOL with the real
// spelling árbol the result is arbol, then árbol; the plain forms repeat arbol and are dropped.
std::vector<std::string> alternate_spellings(char direction, const std::string& stored_utf8,
                                             const RealSpellings& real) {
  const std::string shown = shown_text(stored_utf8);
  std::vector<std::string> out;
  auto add = [&](const std::string& s) {
    // The shown headword itself is no alternate, and a linear search drops repeats while keeping
    // the order.
    if (s != shown && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  add(lower_text(shown));
  add(plain_text(shown));
  for (const std::string& r : real.of(direction, stored_utf8)) {
    add(lower_text(r));
    add(plain_text(r));
  }
  return out;
}
