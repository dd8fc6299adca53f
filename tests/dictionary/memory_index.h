// An entry index held in memory for the look-up's tests: entry values in
// byte order, walked as the dictionary's index is.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary/dictionary_table.h"
#include "dictionary/lookup.h"

class MemoryIndex : public EntryIndex {
 public:
  // pairs: direction letter, headword, translation (CP850, as stored).
  void add(char direction, const std::string& headword, const std::string& translation) {
    std::string h = headword;
    h.resize(kHeadwordWidth, ' ');
    values_.push_back(std::string(1, direction) + h + translation);
    std::sort(values_.begin(), values_.end());
  }
  // Values as stored (the dictionary archive's), in any order.
  void add_values(std::vector<std::string> values) {
    values_.insert(values_.end(), values.begin(), values.end());
    std::sort(values_.begin(), values_.end());
  }
  bool seek(const std::string& key, std::string* value) override {
    at_ = static_cast<size_t>(std::lower_bound(values_.begin(), values_.end(), key) - values_.begin());
    ++seeks;
    return current(value);
  }
  bool next(std::string* value) override {
    ++at_;
    return current(value);
  }
  int seeks = 0;

 private:
  bool current(std::string* value) {
    if (at_ >= values_.size()) return false;
    *value = values_[at_];
    return true;
  }
  std::vector<std::string> values_;
  size_t at_ = 0;
};
