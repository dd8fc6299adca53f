// Entry values taken apart.
#include "tools/dicmd/entry_text.h"

#include <cstdio>

#include "dictionary/entry_value.h"
#include "platform/cp850.h"

// Splits a stored value into direction, headword and translation, converts the texts from CP850 to
// UTF-8, and quotes UTF-8 text for JSON. The direction lookups return pointers into kDirections,
// so callers never free them.
const Direction* direction_of_letter(char letter) {
  for (const Direction& d : kDirections)
    if (d.letter == letter) return &d;
  return nullptr;
}

const Direction* direction_of_name(const std::string& name) {
  for (const Direction& d : kDirections)
    if (name == d.name || (name.size() == 1 && name[0] == d.letter)) return &d;
  return nullptr;
}

bool entry_text_from_value(const std::string& value, EntryText* out) {
  EntryParts parts;
  if (!entry_parts(value, &parts)) return false;
  out->direction = direction_of_letter(parts.direction);
  // On this failure out->direction has already been overwritten, while headword and translation
  // keep their old contents.
  if (out->direction == nullptr || parts.headword.empty()) return false;
  out->headword = utf8_from_cp850(parts.headword);
  out->translation = utf8_from_cp850(parts.translation);
  return true;
}

std::string utf8_from_cp850(const std::string& cp850) {
  return cp850_to_utf8(reinterpret_cast<const unsigned char*>(cp850.data()), cp850.size());
}

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the control
    // character test below; unsigned, it is copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
