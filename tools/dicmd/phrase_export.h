// The phrases of the phrase file (dictionary/phrase_file.h) as databases of
// their own beside the dictionary's: spa-ast-phrases and ast-spa-phrases,
// for dictd and StarDict as the export writes them and for the DICT
// server, each saying the phrases' own source and licence, never merged
// with the word list's databases.
#pragma once

#include <string>
#include <vector>

#include "dictionary/phrase_file.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/entry_walk.h"

// The name of a direction's phrase database: "spa-ast-phrases".
std::string phrase_database_name(const Direction& direction);
// The direction of a phrase database's name; null for any other name.
const Direction* phrase_database_direction(const std::string& name);

// A direction's phrases grouped by headword, in the file's order.
std::vector<HeadwordGroup> phrase_groups(const PhraseBook& book, const Direction& direction);

// The definition of a phrase: its headword, then each translation on a
// line of its own, indented, as the texts stand.
std::string phrase_definition(const HeadwordGroup& group);

// The one-line description (SHOW DB, 00-database-short, bookname) and the
// longer one (SHOW INFO, 00-database-info, the .ifo's description) of a
// phrase database: what it holds, where it comes from, its licence.
std::string phrase_short_description(const Direction& direction);
std::string phrase_description(const Direction& direction, const PhraseBook& book);
