// Entry values from word pairs.
#include "tools/dictconv/entry_values.h"

#include "dictionary/entry_value.h"
#include "tools/dictconv/cp850_text.h"

namespace {

constexpr size_t kWordCapacity = 20;  // the word and translation fields

std::string trim_blanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

bool has_letter(const std::string& s) {
  for (char c : s)
    if (is_letter(static_cast<unsigned char>(c))) return true;
  return false;
}

void count(ConversionTally& tally, DropReason reason) {
  ++tally.dropped[static_cast<size_t>(reason)];
}

// One value, or a drop counted against the headword.
void add_value(char direction, const std::string& headword, const std::string& translation,
               std::set<EntryValue>& values, ConversionTally& tally) {
  std::string key;
  DropReason reason;
  if (!typeable_headword(headword, key, reason)) {
    count(tally, reason);
    return;
  }
  ++tally.values_made;
  values.insert(entry_value(direction, key, translation));
}

}  // namespace

bool typeable_headword(const std::string& cp850, std::string& out, DropReason& reason) {
  out = upper_ascii(trim_blanks(cp850)).substr(0, kWordCapacity);
  out = trim_blanks(out);
  if (out.empty() || !has_letter(out)) {
    reason = DropReason::no_letter;
    return false;
  }
  if (out.find(' ') != std::string::npos) {
    reason = DropReason::headword_blank;
    return false;
  }
  if (const char plain = plain_capital(static_cast<unsigned char>(out[0]))) out[0] = plain;
  if (out[0] < 'A' || out[0] > 'Z') {
    reason = DropReason::headword_initial;
    return false;
  }
  return true;
}

std::string stored_translation(const std::string& cp850) {
  return trim_blanks(upper_ascii(trim_blanks(cp850)).substr(0, kWordCapacity));
}

void add_pair_values(const std::string& castilian, const std::string& asturian,
                     std::set<EntryValue>& values, ConversionTally& tally) {
  ++tally.pairs;
  std::string headword, translation;
  if (!utf8_to_cp850(castilian, headword) || !utf8_to_cp850(asturian, translation)) {
    count(tally, DropReason::not_cp850);
    return;
  }
  const std::string forward = stored_translation(translation);
  const std::string backward = stored_translation(headword);
  if (!has_letter(forward) || !has_letter(backward)) {
    count(tally, DropReason::no_letter);
    return;
  }
  add_value(kDirectionCastilian, headword, forward, values, tally);
  if (forward.find(' ') == std::string::npos) add_value(kDirectionAsturian, forward, backward, values, tally);
}

const char* drop_reason_name(DropReason reason) {
  switch (reason) {
    case DropReason::not_cp850: return "pairs with a character outside CP850";
    case DropReason::no_letter: return "pairs with a side that holds no letter";
    case DropReason::headword_blank: return "entries whose headword holds a blank";
    case DropReason::headword_initial: return "entries whose headword does not begin with A-Z";
    case DropReason::count_: break;
  }
  return "?";
}
