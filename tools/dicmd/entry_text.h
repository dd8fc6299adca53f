// A dictionary entry as the commands show it: the stored value taken apart
// (dictionary/entry_value.h) and turned into UTF-8.
#pragma once

#include <string>

#include "dictionary/entry_value.h"

// The two directions with the names the commands use for them: the names of
// the dictd databases and of the first column of the tab-separated form.
struct Direction {
  char letter;            // the stored direction letter
  const char* name;       // "spa-ast" or "ast-spa"
  const char* title;      // for the exported dictionaries' descriptions
};
inline constexpr Direction kDirections[2] = {
    {kDirectionCastilian, "spa-ast", "Castilian-Asturian"},
    {kDirectionAsturian, "ast-spa", "Asturian-Castilian"},
};

// The direction of a stored letter or of a name ("spa-ast", "ast-spa", or the
// letter itself); null when none.
const Direction* direction_of_letter(char letter);
const Direction* direction_of_name(const std::string& name);

struct EntryText {
  const Direction* direction = nullptr;
  std::string headword;     // UTF-8, the padding removed
  std::string translation;  // UTF-8
};

// Takes a stored value apart; false when it is no entry (shorter than 17
// characters, an unknown direction letter, an empty headword).
bool entry_text_from_value(const std::string& cp850_value, EntryText* out);

// CP850 text to UTF-8.
std::string utf8_from_cp850(const std::string& cp850);

// The text in JSON string form, quotes included.
std::string json_string(const std::string& utf8);
