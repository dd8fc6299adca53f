// Import lines to entry values.
#include "tools/dicmd/import_lines.h"

#include <set>

#include "dictionary/entry_value.h"
#include "dictionary/typed_word.h"
#include "platform/cp850.h"
#include "tools/dicmd/entry_text.h"

namespace {

bool valid_utf8(const std::string& text) {
  std::string ignored;
  return cp850_from_utf8(text, Cp850Lack::kDrop, &ignored);
}

std::vector<std::string> split_tabs(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

const char* headword_problem(HeadwordFault fault) {
  switch (fault) {
    case HeadwordFault::kBlank: return "the headword holds a blank (a headword is one word)";
    case HeadwordFault::kInitial: return "the headword does not begin with a letter A-Z";
    case HeadwordFault::kNoLetter: return "the headword holds no letter";
    case HeadwordFault::kNone: break;
  }
  return "the headword cannot be stored";
}

// The value of one entry, or false with the reason.
bool checked_entry_value(char direction, const std::string& headword_cp850, const std::string& translation_cp850,
                 std::string* value, std::string* problem) {
  std::string headword;
  if (const HeadwordFault fault = typeable_headword(headword_cp850, &headword); fault != HeadwordFault::kNone) {
    *problem = headword_problem(fault);
    return false;
  }
  const std::string translation = stored_translation(translation_cp850);
  if (translation.empty()) {
    *problem = "the translation is empty";
    return false;
  }
  *value = entry_value(direction, headword, translation);
  return true;
}

bool to_cp850(const std::string& utf8, const char* what, std::string* out, std::string* problem) {
  if (cp850_from_utf8(utf8, Cp850Lack::kRefuse, out)) return true;
  *problem = std::string("the ") + what + " holds a character the dictionary cannot store";
  return false;
}

}  // namespace

ImportLine import_line(size_t number, std::string text) {
  ImportLine line;
  line.number = number;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.size() > kImportLineLimit) {
    line.problem = "the line is " + std::to_string(text.size()) + " bytes long, more than the " +
                   std::to_string(kImportLineLimit) + " an import line may have";
    return line;
  }
  if (!valid_utf8(text)) {
    line.problem = "the line is not valid UTF-8";
    return line;
  }
  if (text.find_first_not_of(" \t") == std::string::npos) {
    line.problem = "the line is empty";
    return line;
  }
  const std::vector<std::string> fields = split_tabs(text);
  if (fields.size() == 1) {
    line.problem = "no TAB: a line holds castilian TAB asturian";
    return line;
  }
  if (fields.size() > 3) {
    line.problem = std::to_string(fields.size() - 1) + " TABs: a line holds a pair or direction, headword and "
                                                     "translation";
    return line;
  }
  std::string value;
  if (fields.size() == 3) {
    const Direction* d = direction_of_name(fields[0]);
    if (d == nullptr) {
      line.problem = "the direction \"" + fields[0] + "\" is neither spa-ast nor ast-spa";
      return line;
    }
    std::string headword, translation;
    if (!to_cp850(fields[1], "headword", &headword, &line.problem) ||
        !to_cp850(fields[2], "translation", &translation, &line.problem) ||
        !checked_entry_value(d->letter, headword, translation, &value, &line.problem))
      return line;
    line.values.push_back(value);
    return line;
  }
  std::string castilian, asturian;
  if (!to_cp850(fields[0], "headword", &castilian, &line.problem) ||
      !to_cp850(fields[1], "translation", &asturian, &line.problem) ||
      !checked_entry_value(kDirectionCastilian, castilian, asturian, &value, &line.problem))
    return line;
  line.values.push_back(value);
  // The reverse entry of a one-word translation: the translation as headword,
  // the Castilian word as given (cut to 20) as its translation.
  const std::string forward = stored_translation(asturian);
  if (forward.find(' ') == std::string::npos) {
    std::string reverse, why;
    if (checked_entry_value(kDirectionAsturian, forward, castilian, &reverse, &why))
      line.values.push_back(reverse);
    else
      line.note = "stored without its reverse entry: " + why.replace(0, 12, "the translation");
  }
  return line;
}

std::vector<ImportLine> import_lines(const std::string& text) {
  std::vector<ImportLine> lines;
  size_t start = 0, number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(import_line(++number, text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}
