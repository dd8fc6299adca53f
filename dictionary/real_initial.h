// The real initial of a headword whose accented initial was made plain.
// A stored headword begins with A-Z (árbol is stored ARBOL, ñu NU), by
// which it is keyed and found; the pair it came from keeps the real
// spelling in its mirror entry, whose translation is the headword as it was
// given (the reverse entry of árbol = árbol is I ARBOL áRBOL).  The stored
// bytes stay; what shows a headword puts its real initial back.
#pragma once

#include <string>
#include <vector>

#include "dictionary/lookup.h"

// The capital (CP850) of the accented initial that the headword of the
// entry value was made from, as the entry's mirrors tell it: the entries
// whose headword is this translation as a headword and whose translation,
// as a headword, is this headword (its accents in either case).  0 when the
// headword begins as it was spelled, when it has no such mirror, or when the
// mirrors do not agree (este and éste are both stored ESTE).
unsigned char mirror_initial(EntryIndex& index, const std::string& value);

// The real initial of each answer's headword (LookupAnswer::initial).
void lookup_real_initials(EntryIndex& index, std::vector<LookupAnswer>* answers);

// An entry value with its headword's initial replaced by `initial` where
// that is not 0: what shows the entry, never what is stored.
std::string with_initial(const std::string& value, unsigned char initial);

// An entry index over entry values held in memory, in the index's order
// (an export's walk of the whole index).
class SortedValuesIndex : public EntryIndex {
 public:
  explicit SortedValuesIndex(const std::vector<std::string>& values) : values_(values) {}
  bool seek(const std::string& key, std::string* value) override;
  bool next(std::string* value) override;

 private:
  const std::vector<std::string>& values_;
  std::size_t at_ = 0;
};
