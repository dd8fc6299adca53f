// The look-up's walk of the index (dictionary/lookup.h) over the unlocked
// reader's view (dictionary_reader.h): every key found must name a live
// record holding it, or the walk stops and sound() is false.
#pragma once

#include <cstdint>
#include <string>

#include "dictionary/lookup.h"
#include "tools/dicmd/dictionary_reader.h"

class ViewEntryIndex : public EntryIndex {
 public:
  explicit ViewEntryIndex(const DictionaryView& view) : view_(view) {}

  // A seek to a bare direction letter starts a walk of all its headwords
  // (near spellings): the records are then read in one go.
  bool seek(const std::string& key, std::string* value) override;
  bool next(std::string* value) override;
  bool sound() const override { return problem_.empty(); }
  // What went wrong, when not sound.
  const std::string& problem() const { return problem_; }

 private:
  bool found(std::int16_t r, std::string* value);

  const DictionaryView& view_;
  std::string problem_;
  bool all_read_ = false;
};
