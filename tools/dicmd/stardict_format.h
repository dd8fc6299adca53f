// One direction of the dictionary as a StarDict dictionary: the .ifo
// description, the .idx word list (each word in UTF-8, a NUL, then the
// offset and the size of its definition as 32-bit big-endian numbers) and
// the .dict definitions, plain text ("sametypesequence=m").
//
// Words are listed in lower case, sorted as readers search them: ASCII
// letters compared without case, then byte by byte.  A definition holds the
// translations, one a line.
#pragma once

#include <string>
#include <vector>

#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/entry_walk.h"

struct StardictDictionary {
  std::string ifo;
  std::string idx;
  std::string dict;
};

StardictDictionary stardict_dictionary(const std::vector<HeadwordGroup>& groups, const Direction& direction);
