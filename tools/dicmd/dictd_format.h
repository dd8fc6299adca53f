// One direction of the dictionary as a dictd database: the data file (the
// definitions one after another, plain text) and the index (one line per
// headword: the headword, TAB, the offset of its definition, TAB, its
// length, both numbers in dictd's base 64).
//
// Headwords are listed in lower case and the database says that it is UTF-8
// and that every character of a headword counts (00-database-utf8,
// 00-database-allchars), so the server compares headwords as they stand,
// after folding case; the index is sorted in that order, which is the byte
// order of the lower-cased UTF-8 text.  Each entry has an index line for
// every spelling that finds it (headword_spellings.h).  The definition of a
// headword holds it in proper capitals, then each translation on a line of
// its own.  00-database-alphabet lists the headwords' characters, which
// the server's "lev" strategy tries in each place; 00-database-info names
// the source of the words and its licence.
#pragma once

#include <string>
#include <vector>

#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/entry_walk.h"
#include "tools/dicmd/headword_spellings.h"

struct DictdDatabase {
  std::string index;
  std::string data;
};

DictdDatabase dictd_database(const std::vector<HeadwordGroup>& groups, const Direction& direction,
                             const RealSpellings& real);

// A database of phrases (phrase_export.h) in the same form: each phrase
// found by its headword, in lower case, with its own descriptions.
DictdDatabase dictd_phrase_database(const std::vector<HeadwordGroup>& groups, const std::string& short_description,
                                    const std::string& info);

// What the exported dictionaries say of themselves: the words' source and
// licence (indented lines, for 00-database-info and the .ifo description).
std::string export_description(const Direction& direction);
// The source of the word list and its licence alone, indented the same way
// (the served dictionaries say it too).
std::string word_list_source();

// The definition of a headword as the exported and the served dictionaries
// give it: the headword (stored text, UTF-8) in proper capitals, then each
// translation on a line of its own, indented.
std::string headword_definition(const std::string& headword_utf8, const std::vector<std::string>& translations_utf8);

// A number in dictd's base 64, most significant digit first.
std::string dictd_base64(unsigned long long value);
