// Parsing FreeDict plain-text entries.
#include "tools/dictconv/freedict_entry.h"

#include <cctype>
#include <iterator>

namespace {

// Lines that annotate an entry rather than translate it.
constexpr const char* kNoteLabels[] = {
    "Note:", "Notes:", "Usage:", "See also:", "see:", "Synonym:", "Synonyms:", "Example:",
    "Examples:",
};

// Newline is absent because the entry is already split at newlines; the carriage return is here so
// that lines ending in CR LF trim properly.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Removes trailing "<...>" groups (parts of speech such as "<n>" or
// "<n, fem>").
std::string drop_trailing_tags(std::string s) {
  // Each pass removes one group and trims again, which brings the next '>' to the end: "casa <n>
  // <fem>" becomes "casa <n>", then "casa". A '>' with no '<' before it is left alone.
  while (true) {
    s = trim(s);
    if (s.empty() || s.back() != '>') return s;
    const size_t open = s.rfind('<');
    if (open == std::string::npos) return s;
    s.erase(open);
  }
}

// Removes a trailing " /.../" pronunciation.
std::string drop_pronunciation(std::string s) {
  s = trim(s);
  if (s.size() < 2 || s.back() != '/') return s;
  // The search starts before the closing slash so that it cannot match it. The blank is required
  // too, so "and/or/" stays whole.
  const size_t open = s.rfind(" /", s.size() - 2);
  if (open == std::string::npos) return s;
  return trim(s.substr(0, open));
}

// Removes a leading sense number "1." or "1)".
std::string drop_sense_number(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // The blank or line end after the mark protects decimals: "1. house" gives "house", but "3.5
  // metres" is unchanged.
  if (i > 0 && i < s.size() && (s[i] == '.' || s[i] == ')') &&
      (i + 1 == s.size() || is_space(s[i + 1])))
    return trim(s.substr(i + 1));
  return s;
}

bool is_note(const std::string& line) {
  for (const char* label : kNoteLabels)
    if (line.rfind(label, 0) == 0) return true;
  return false;
}

}  // namespace

bool freedict_parse_entry(const std::string& text, FreedictEntry& entry) {
  entry = FreedictEntry{};
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  size_t first = 0;
  while (first < lines.size() && trim(lines[first]).empty()) ++first;
  if (first == lines.size()) return false;
  // Tags go first because they follow the pronunciation: in "casa /kasa/ <n, fem>" the slash is
  // last only once the tag is gone.
  entry.headword = drop_pronunciation(drop_trailing_tags(lines[first]));
  if (entry.headword.empty()) return false;

  for (size_t i = first + 1; i < lines.size(); ++i) {
    std::string line = trim(lines[i]);
    if (line.empty() || is_note(line)) continue;
    // Trailing tags must go before the split at commas, or the comma in "<n, fem>" would cut the
    // tag in two. "1. house, home <n>" yields "house" and "home".
    line = drop_sense_number(drop_trailing_tags(line));
    size_t from = 0;
    while (from <= line.size()) {
      size_t cut = line.find_first_of(",;", from);
      if (cut == std::string::npos) cut = line.size();
      std::string one = trim(line.substr(from, cut - from));
      if (!one.empty()) entry.translations.push_back(std::move(one));
      from = cut + 1;
    }
  }
  // An entry without translations still succeeds, with an empty list.
  return true;
}
