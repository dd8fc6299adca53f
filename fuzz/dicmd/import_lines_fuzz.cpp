// Any bytes as an import file: every line is either refused with a reason
// or gives entry values the dictionary can hold (a direction letter, an
// A-Z initial, a headword of 15 and a translation of 1 to 20 characters),
// the forward entry first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/import_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const ImportLine& line : import_lines(text)) {
    if (line.problem.empty() == line.values.empty()) std::abort();
    for (const std::string& v : line.values) {
      EntryText e;
      if (v.size() < 17 || v.size() > 36 || v[1] < 'A' || v[1] > 'Z' || !entry_text_from_value(v, &e)) std::abort();
    }
    if (!line.values.empty() && line.values.size() > 2) std::abort();
  }
  return 0;
}
