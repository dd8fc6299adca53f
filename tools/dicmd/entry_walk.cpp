// The whole index, walked and confirmed.
#include "tools/dicmd/entry_walk.h"

#include <map>

#include "dictionary/real_initial.h"
#include "platform/cp850.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/headword_spellings.h"

// Each key and record number goes through the view's confirm before its value is kept. The first
// one refused ends the walk with the values confirmed so far still in *values, so the result must
// be looked at before they are used.
ReadAttempt walk_entries(const DictionaryView& view, std::vector<std::string>* values) {
  ReadAttempt a;
  values->clear();
  view.read_all_records();
  IndexHandle* h = view.index();
  std::int16_t r = idx_first(h, 1, nullptr, 0);
  while (r == kIdxOk) {
    std::string value;
    if (!view.confirm(h->key, h->record_number, &value, &a.problem)) {
      a.sound = false;
      return a;
    }
    values->push_back(std::move(value));
    r = idx_next(h, 1, nullptr, 0);
  }
  // kIdxNotFound is the one result that ends the walk soundly, at the first step or a later one.
  if (r != kIdxNotFound) {
    a.sound = false;
    a.problem = "the index cannot be walked (engine result " + std::to_string(r) + ")";
  }
  return a;
}

std::vector<HeadwordGroup> group_by_headword(const std::vector<std::string>& values, char direction,
                                             const std::vector<unsigned char>& initials) {
  std::vector<HeadwordGroup> groups;
  // Maps a shown headword to its place in groups; the map sorts its keys, so the index order lives
  // in the vector.
  std::map<std::string, size_t> by_shown;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    EntryText e, shown;
    if (v.empty() || v[0] != direction || !entry_text_from_value(v, &e)) continue;
    // A missing initial counts as 0, so initials may be shorter than values. The restored headword
    // serves the key; headword and translation come from the stored value.
    entry_text_from_value(with_initial(v, i < initials.size() ? initials[i] : 0), &shown);
    const std::string key = shown_text(shown.headword);
    const auto [at, made] = by_shown.emplace(key, groups.size());
    if (made) groups.push_back({e.headword, key, {}});
    groups[at->second].translations.push_back(e.translation);
  }
  return groups;
}

std::string export_headword(const std::string& utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch;
    const int n = utf8_decode(p + i, utf8.size() - i, &ch);
    if (n <= 0) return utf8;  // not from the dictionary's own conversion
    i += static_cast<size_t>(n);
    // Capitals lie 0x20 below their small letters (É 0xC9, é 0xE9); 0xD7, the multiplication sign,
    // is no letter.
    if ((ch >= U'A' && ch <= U'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)) ch += 0x20;
    utf8_append(ch, out);
  }
  return out;
}
