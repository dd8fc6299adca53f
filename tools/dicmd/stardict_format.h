// One direction of the dictionary as a StarDict dictionary: the .ifo
// description, the .idx word list (each word in UTF-8, a NUL, then the
// offset and the size of its definition as 32-bit big-endian numbers) and
// the .dict definitions, plain text ("sametypesequence=m").
//
// Words are listed in proper capitals, sorted as readers search them: ASCII
// letters compared without case, then byte by byte.  The .syn file lists the
// other spellings that find each word (headword_spellings.h: lower case,
// without accents, the real spelling), each with the word's place in the
// .idx list as a 32-bit big-endian number, in the same order.  A definition
// holds the translations, one a line.  The .ifo's description names the
// words' source and licence.
#pragma once

#include <string>
#include <vector>

#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/entry_walk.h"
#include "tools/dicmd/headword_spellings.h"

struct StardictDictionary {
  std::string ifo;
  std::string idx;
  std::string dict;
  std::string syn;
};

StardictDictionary stardict_dictionary(const std::vector<HeadwordGroup>& groups, const Direction& direction,
                                      const RealSpellings& real);

// A dictionary of phrases (phrase_export.h) in the same form: each phrase
// as its source spells it, found without its accents too, with its own
// name and description.
StardictDictionary stardict_phrase_dictionary(const std::vector<HeadwordGroup>& groups, const std::string& bookname,
                                             const std::string& description);
