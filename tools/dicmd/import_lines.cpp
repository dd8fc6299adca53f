// Import lines to entry values.
#include "tools/dicmd/import_lines.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "dictionary/entry_value.h"
#include "dictionary/typed_word.h"
#include "platform/cp850.h"
#include "tools/dicmd/entry_text.h"

namespace {

// The threads that take a long text's lines apart, at most, and the fewest
// lines worth a thread of their own.
constexpr size_t kMostWorkers = 8;
constexpr size_t kLeastShare = 4096;

// True when the text holds the byte a or b.
bool holds_byte(std::string_view text, unsigned char a, unsigned char b) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u == a || u == b) return true;
  }
  return false;
}

// Valid UTF-8 by the converter's own reading of a character, without
// converting it; *beyond_ascii tells whether any byte is above 7Fh.
bool valid_utf8(std::string_view text, bool* beyond_ascii) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  *beyond_ascii = false;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    *beyond_ascii = true;
    char32_t ch = 0;
    const int used = utf8_decode(p + i, n - i, &ch);
    if (used <= 0) return false;
    i += static_cast<size_t>(used);
  }
  return true;
}

// The fields of a line, seen where the line holds them: at most kMaxFields
// are kept, count says how many there are.
constexpr size_t kMaxFields = 3;
struct Fields {
  std::string_view field[kMaxFields];
  size_t count = 0;
};

Fields split_tabs(std::string_view text) {
  Fields fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    const size_t end = tab == std::string_view::npos ? text.size() : tab;
    if (fields.count < kMaxFields) fields.field[fields.count] = text.substr(start, end - start);
    ++fields.count;
    if (tab == std::string_view::npos) return fields;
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

size_t trimmed_length(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? 0 : s.find_last_not_of(' ') - b + 1;
}

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The value of one entry, or false with the reason.  What storing changes
// in the texts is added to *changes (what names the side: "headword",
// "reverse headword"); *stored, when given, gets the translation as stored.
bool checked_entry_value(char direction, const std::string& headword_cp850, const std::string& translation_cp850,
                 std::string* value, std::string* problem, std::vector<std::string>* changes = nullptr,
                 const char* what = "headword", std::string* stored = nullptr) {
  std::string headword;
  if (const HeadwordFault fault = typeable_headword(headword_cp850, &headword); fault != HeadwordFault::kNone) {
    *problem = headword_problem(fault);
    return false;
  }
  std::string own_translation;
  std::string& translation = stored != nullptr ? *stored : own_translation;
  translation = stored_translation(translation_cp850);
  if (translation.empty()) {
    *problem = "the translation is empty";
    return false;
  }
  *value = entry_value(direction, headword, translation);
  if (changes != nullptr) {
    const size_t first = headword_cp850.find_first_not_of(' ');
    const auto initial = static_cast<unsigned char>(first == std::string::npos ? 0 : headword_cp850[first]);
    // CP850's accented letters are all above the ASCII range.
    if (initial >= 0x80 && cp850_plain_capital(initial) != 0)
      changes->push_back(std::string("the ") + what + "'s initial " +
                         utf8_from_cp850(std::string(1, static_cast<char>(initial))) + " stored as " +
                         headword.substr(0, 1));
    if (trimmed_length(headword_cp850) > static_cast<size_t>(kHeadwordWidth))
      changes->push_back(std::string(what) + " cut to " + std::to_string(kHeadwordWidth) + " characters: " +
                         utf8_from_cp850(trimmed(value->substr(1, kHeadwordWidth))));
    if (trimmed_length(translation_cp850) > translation.size())
      changes->push_back("translation cut to " + std::to_string(kTranslationWidth) + " characters: " +
                         utf8_from_cp850(translation));
  }
  return true;
}

// The Asturian letters CP850 lacks, stored as their base letter.
void note_replaced_letters(std::string_view utf8, std::vector<std::string>* changes) {
  if (!holds_byte(utf8, 0xE1, 0xCC)) return;
  struct Replaced {
    const char* letter;
    const char* stored;
  };
  static const Replaced kReplaced[] = {{"\u1E37", "l"}, {"\u1E36", "L"}, {"\u1E25", "h"}, {"\u1E24", "H"},
                                       {"\u0323", "(nothing)"}};
  for (const Replaced& r : kReplaced)
    if (utf8.find(r.letter) != std::string::npos)
      changes->push_back(std::string(r.letter) + " stored as " + r.stored);
}

// True when every byte is a printable ASCII character, which is its own
// CP850 code.
bool printable_ascii(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// The CP850 codes of U+0080..U+00FF (0: none), which most accented text is
// made of.
struct Latin1Codes {
  unsigned char code[0x80] = {};
  Latin1Codes() {
    for (char32_t ch = 0x80; ch < 0x100; ++ch)
      if (!unicode_to_cp850(ch, &code[ch - 0x80])) code[ch - 0x80] = 0;
  }
};

// Printable ASCII and two-byte letters of U+0080..U+00FF, converted by table;
// false for anything else, which the full conversion decides.
bool latin1_to_cp850(std::string_view utf8, std::string* out) {
  static const Latin1Codes kCodes;
  out->clear();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] <= 0x7E) {
      out->push_back(static_cast<char>(p[i]));
      continue;
    }
    if ((p[i] != 0xC2 && p[i] != 0xC3) || i + 1 == n || (p[i + 1] & 0xC0) != 0x80) return false;
    const unsigned char code = kCodes.code[((p[i] & 0x03) << 6 | (p[i + 1] & 0x3F)) - 0x80];
    if (code == 0) return false;
    out->push_back(static_cast<char>(code));
    ++i;
  }
  return true;
}

bool to_cp850(std::string_view utf8, const char* what, std::string* out, std::string* problem) {
  if (printable_ascii(utf8)) {
    out->assign(utf8);
    return true;
  }
  if (latin1_to_cp850(utf8, out) || cp850_from_utf8(std::string(utf8), Cp850Lack::kRefuse, out)) return true;
  *problem = std::string("the ") + what + " holds a character the dictionary cannot store";
  return false;
}

}  // namespace

ImportLine import_line(size_t number, std::string_view text) {
  ImportLine line;
  line.number = number;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.size() > kImportLineLimit) {
    line.problem = "the line is " + std::to_string(text.size()) + " bytes long, more than the " +
                   std::to_string(kImportLineLimit) + " an import line may have";
    return line;
  }
  bool beyond_ascii = false;
  if (!valid_utf8(text, &beyond_ascii)) {
    line.problem = "the line is not valid UTF-8";
    return line;
  }
  // Combining marks U+0300..U+036F begin with the bytes CCh or CDh.
  std::string composed;
  if (beyond_ascii && holds_byte(text, 0xCC, 0xCD)) {
    composed = utf8_composed(std::string(text));
    text = composed;
  }
  if (text.find_first_not_of(" \t") == std::string::npos) {
    line.problem = "the line is empty";
    return line;
  }
  const Fields split = split_tabs(text);
  const std::string_view* const fields = split.field;
  if (split.count == 1) {
    line.problem = "no TAB: a line holds castilian TAB asturian";
    return line;
  }
  if (split.count > kMaxFields) {
    line.problem = std::to_string(split.count - 1) + " TABs: a line holds a pair or direction, headword and "
                                                     "translation";
    return line;
  }
  std::string value;
  if (split.count == 3) {
    const std::string name(fields[0]);
    const Direction* d = direction_of_name(name);
    if (d == nullptr) {
      line.problem = "the direction \"" + name + "\" is neither spa-ast nor ast-spa";
      return line;
    }
    std::string headword, translation;
    if (!to_cp850(fields[1], "headword", &headword, &line.problem) ||
        !to_cp850(fields[2], "translation", &translation, &line.problem) ||
        !checked_entry_value(d->letter, headword, translation, &value, &line.problem, &line.changes))
      return line;
    if (beyond_ascii) note_replaced_letters(text, &line.changes);
    line.values.push_back(std::move(value));
    return line;
  }
  std::string castilian, asturian, forward;
  if (!to_cp850(fields[0], "headword", &castilian, &line.problem) ||
      !to_cp850(fields[1], "translation", &asturian, &line.problem) ||
      !checked_entry_value(kDirectionCastilian, castilian, asturian, &value, &line.problem, &line.changes,
                           "headword", &forward))
    return line;
  if (beyond_ascii) note_replaced_letters(text, &line.changes);
  line.values.push_back(std::move(value));
  // The reverse entry of a one-word translation: the translation as headword,
  // the Castilian word as given (cut to 20) as its translation.
  if (forward.find(' ') == std::string::npos) {
    std::string reverse, why;
    if (checked_entry_value(kDirectionAsturian, forward, castilian, &reverse, &why, &line.changes,
                            "reverse headword"))
      line.values.push_back(std::move(reverse));
    else
      line.note = "stored without its reverse entry: " + why.replace(0, 12, "the translation");
  }
  return line;
}

std::vector<ImportLine> import_lines(std::string_view text, size_t first_number) {
  // Where each line begins and ends; then the lines are taken apart, each
  // on its own, a share of them to each of a few threads on a long text.
  std::vector<std::pair<size_t, size_t>> spans;
  spans.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    spans.emplace_back(start, end);
    start = end + 1;
  }
  std::vector<ImportLine> lines(spans.size());
  auto take = [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      lines[i] = import_line(first_number + i, text.substr(spans[i].first, spans[i].second - spans[i].first));
  };
  const size_t workers = std::min<size_t>(kMostWorkers, std::max(1u, std::thread::hardware_concurrency()));
  const size_t share = std::max(kLeastShare, (spans.size() + workers - 1) / workers);
  std::vector<std::thread> threads;
  for (size_t first = share; first < spans.size(); first += share)
    threads.emplace_back(take, first, std::min(spans.size(), first + share));
  take(0, std::min(spans.size(), share));
  for (std::thread& t : threads) t.join();
  return lines;
}

std::vector<ImportLine> import_lines(const std::string& text) {
  std::string_view whole(text);
  if (whole.substr(0, 3) == kByteOrderMark) whole.remove_prefix(3);
  return import_lines(whole, 1);
}
