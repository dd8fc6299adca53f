// One entry of a FreeDict word list in its dictd plain-text form: the
// headword line (the headword, then perhaps a pronunciation between slashes
// and a part of speech between angle brackets), then the translation lines
// (perhaps numbered "1.", "2." ..., perhaps several translations separated by
// commas or semicolons, perhaps with a part of speech of their own).
#pragma once

#include <string>
#include <vector>

struct FreedictEntry {
  std::string headword;                   // UTF-8, trimmed
  std::vector<std::string> translations;  // UTF-8, trimmed, none empty
};

// Splits the text of one entry.  Pronunciations, parts of speech, sense
// numbers and note lines ("Note:", "See also:", ...) are left out; the
// translations keep their order.  Returns false when the entry has no
// headword line.
bool freedict_parse_entry(const std::string& text, FreedictEntry& entry);
