// Reading a word list in the dictd format: the index file (one line per
// entry: headword, TAB, offset, TAB, length, the numbers in dictd's base64)
// and the data file (plain, or gzip/dictzip compressed) that the offsets
// point into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DictdIndexLine {
  std::string headword;  // as the index spells it (folded for look-up by dictd)
  uint64_t offset = 0;   // byte offset of the entry in the uncompressed data
  uint64_t length = 0;   // byte length of the entry
};

// Decodes one dictd base64 number (most significant digit first).  Returns
// false on an empty text, a character outside the alphabet, or overflow.
bool dictd_number(const std::string& text, uint64_t& value);

// Parses the index text.  Stops at the first malformed line, returning false
// with its 1-based number in `bad_line`.
bool dictd_parse_index(const std::string& text, std::vector<DictdIndexLine>& lines,
                       size_t& bad_line);

// Reads a whole file; a gzip file (dictzip included) is inflated.  Returns
// false with a reason in `error` when it cannot be read or inflated.
bool dictd_read_file(const std::string& path, std::string& content, std::string& error);

// True for the index lines that describe the word list itself rather than an
// entry ("00databaseinfo", "00-database-url", ...).
bool dictd_is_metadata(const std::string& headword);
