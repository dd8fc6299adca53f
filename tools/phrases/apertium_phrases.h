// What the installer takes from the bilingual dictionary of apertium-spa-ast
// beside the word list: its phrases, a source of their own under their own
// licence (dictionary/phrase_file.h), and the fragments of those phrases
// that the word list holds.
//
// The word list was converted from an older copy of the same bilingual
// dictionary by a conversion that kept only the first word of a phrase:
// DE for "de lo lindo" (guapamente), SIN for "sin embargo" (sicasí), and
// of a translation of several words its first one too (DE, COL for "de
// boquilla", "col piquín"). Such a pair of the word list is a fragment
// when its headword is the first word of a phrase of the bilingual
// dictionary, its translation is that phrase's translation or the
// translation's first word (either up to a comma or semicolon, where the
// converter parts translations), and the bilingual dictionary does not give
// that translation for the word alone. Both compiled directions count: a
// phrase that one direction lacks is still the dictionary's.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "dictionary/phrase_file.h"
#include "tools/archive/dic_archive.h"
#include "tools/phrases/bilingual_dictionary.h"

struct ApertiumDictionary {
  std::vector<BilingualPair> castilian;  // spa-ast.autobil.bin: Castilian to Asturian
  std::vector<BilingualPair> asturian;   // ast-spa.autobil.bin: Asturian to Castilian
};

// The source and licence lines of the phrase file.
extern const char kPhraseSource[];
extern const char kPhraseLicence[];

// Reads both directions from the word forms' directory
// (dictionary/word_forms.h). False with *problem, one line naming the file
// and the package, when either cannot be had.
bool apertium_dictionary_read(ApertiumDictionary& dictionary, std::string* problem);

// The phrases of both directions: pairs whose headword holds a blank or is
// longer than a stored headword, or whose translation is longer than a
// stored translation (dictionary/entry_value.h).
PhraseBook apertium_phrase_book(const ApertiumDictionary& dictionary);

// The entry values of the word list's fragments: the Castilian value of
// each fragment pair and its Asturian mirror, as the converter makes them
// (tools/dictconv/entry_values.h).
std::set<EntryValue> fragment_values(const ApertiumDictionary& dictionary);

// Writes the phrase file's bytes as DICCIO.frs in the current directory,
// whole or not at all: into a new file of a name of its own first, which
// then takes the place of the old one. False with *problem when a step
// fails (the old file, if any, stays as it was).
bool phrase_file_put(const std::vector<uint8_t>& bytes, std::string* problem);
