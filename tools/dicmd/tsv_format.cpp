// Tab-separated lines of entries.
#include "tools/dicmd/tsv_format.h"

#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/headword_spellings.h"

std::string tsv_text(const std::vector<std::string>& values) {
  std::string out;
  out.reserve(values.size() * 40);
  for (const std::string& v : values) {
    EntryText e;
    // A value that does not parse into an entry is skipped without a message, so the text can hold
    // fewer lines than there are values.
    if (!entry_text_from_value(v, &e)) continue;
    out += e.direction->name;
    out += '\t';
    out += shown_text(e.headword);
    out += '\t';
    out += shown_text(e.translation);
    out += '\n';
  }
  return out;
}
