// One direction of the dictionary as a dictd database: the data file (the
// definitions one after another, plain text) and the index (one line per
// headword: the headword, TAB, the offset of its definition, TAB, its
// length, both numbers in dictd's base 64).
//
// Headwords are listed in lower case and the database says that it is UTF-8
// and that every character of a headword counts (00-database-utf8,
// 00-database-allchars), so the server compares headwords as they stand,
// after folding case; the index is sorted in that order, which is the byte
// order of the lower-cased UTF-8 text.  The definition of a headword holds it
// as stored, then each translation on a line of its own.
#pragma once

#include <string>
#include <vector>

#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/entry_walk.h"

struct DictdDatabase {
  std::string index;
  std::string data;
};

DictdDatabase dictd_database(const std::vector<HeadwordGroup>& groups, const Direction& direction);

// A number in dictd's base 64, most significant digit first.
std::string dictd_base64(unsigned long long value);
