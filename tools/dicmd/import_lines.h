// The lines of an import file turned into entry values by the rules of
// adding a word in the dictionary program and of the word-list converter
// (dictionary/typed_word.h, dictionary/entry_value.h):
//   castilian TAB asturian                  a pair: "E" + headword + translation,
//                                           and the reverse entry "I" + ...
//                                           when the translation is one word
//   direction TAB headword TAB translation  one entry, as export writes it
// Headwords are trimmed and a-z upper-cased, an accented initial becomes its
// plain capital, and they must begin with A-Z and hold no blank; they are
// cut to 15 characters, translations to 20.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The longest line taken, in bytes: far more than any pair the fields can
// hold, so that only a line that is no pair at all is refused for length.
inline constexpr size_t kImportLineLimit = 1000;

struct ImportLine {
  size_t number = 0;                 // 1-based line number
  std::vector<std::string> values;   // the entry values (CP850), forward first
  std::string problem;               // why the line is not stored (values empty)
  std::string note;                  // stored, but with a remark (a reverse entry left out)
  std::vector<std::string> changes;  // what storing changes in its text: a cut, a letter replaced
};

// Takes one line apart (without its line end; a CR before it is dropped).
ImportLine import_line(size_t number, std::string_view text);

// The UTF-8 byte-order mark, which an input may begin with.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines of a block of whole lines, the first of them numbered
// first_number: a last line without its line end counts, an empty block
// holds no line.  Each line is put in composed form (platform/cp850.h,
// utf8_composed) first, so that a letter written with a combining accent is
// that letter.  The lines of a long block are taken apart by a few threads
// at once, each line on its own as import_line takes it.
std::vector<ImportLine> import_lines(std::string_view text, size_t first_number);

// Every line of a whole text, as import_lines of it from line 1, a
// byte-order mark at its start skipped.
std::vector<ImportLine> import_lines(const std::string& text);
