// Tab-separated lines of entries.
#include "tools/dicmd/tsv_format.h"

#include "tools/dicmd/entry_text.h"

// Decodes each stored value and appends its line to one string; a value that cannot be decoded is
// skipped, so lines may be fewer than values.
std::string tsv_text(const std::vector<std::string>& values) {
  std::string out;
  out.reserve(values.size() * 40);
  for (const std::string& v : values) {
    EntryText e;
    if (!entry_text_from_value(v, &e)) continue;
    out += e.direction->name;
    out += '\t';
    out += e.headword;
    out += '\t';
    out += e.translation;
    out += '\n';
  }
  return out;
}
