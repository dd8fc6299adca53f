// The rules that turn a pair of words from the word list (a Castilian
// headword and one Asturian translation) into dictionary entry values, the
// same values the program stores when a user adds the word (by the
// typed-word rules of dictionary/typed_word.h): "E" + headword
// (15 characters) + translation, and, when the translation is one word, the
// reverse entry "I" + translation as headword + headword as translation.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>

#include "tools/archive/dic_archive.h"

// Why a pair or one of its values was left out.
enum class DropReason {
  not_cp850,         // a character CP850 has no code for (or bad UTF-8)
  no_letter,         // one side holds no letter at all (punctuation debris)
  headword_blank,    // the headword holds a blank: it cannot be typed
  headword_initial,  // the headword does not begin with A-Z, even made plain
  count_,
};

struct ConversionTally {
  size_t pairs = 0;                  // pairs offered
  size_t values_made = 0;            // values produced, duplicates included
  std::array<size_t, static_cast<size_t>(DropReason::count_)> dropped{};  // by reason
};

// Adds the values of one pair (UTF-8 texts) to `values`, counting in `tally`.
void add_pair_values(const std::string& castilian, const std::string& asturian,
                     std::set<EntryValue>& values, ConversionTally& tally);

// What a reason drops, in English, for the converter's summary.
const char* drop_reason_name(DropReason reason);
