// A long import text is taken apart in shares, each by a thread of its own:
// every line comes back once, in its place, under its own number, as the
// line alone gives it, across the shares' borders, with a byte-order mark
// before the first line and no line end after the last.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/dicmd/import_lines.h"

namespace {

std::string show(const ImportLine& l) {
  std::string s = std::to_string(l.number) + ":";
  for (const std::string& v : l.values) s += " [" + v + "]";
  return s + " problem=" + l.problem + " note=" + l.note + " changes=" + std::to_string(l.changes.size());
}

TEST(ImportLines, ALongTextGivesEachLineAsTheLineAloneGivesIt) {
  std::vector<std::string> text_lines;
  for (int i = 0; i < 3 * 4096 + 17; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 7) {
      case 0: text_lines.push_back("palabra" + n); break;                        // no TAB: refused
      case 1: text_lines.push_back("spa-ast\tcasa" + n + "\tcasa" + n); break;   // one entry
      case 2: text_lines.push_back("\xc3\xa1rbol" + n + "\t\xc3\xa1rbol" + n + "\r"); break;  // changed
      default: text_lines.push_back("gato" + n + "\tgatu" + n); break;
    }
  }
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : text_lines) text += l + "\n";
  text.pop_back();  // the last line without its line end
  const std::vector<ImportLine> lines = import_lines(text);
  ASSERT_EQ(lines.size(), text_lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ(show(lines[i]), show(import_line(i + 1, text_lines[i]))) << "line " << i + 1;
  EXPECT_TRUE(import_lines("").empty());
}

}  // namespace
