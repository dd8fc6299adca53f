// An import's file read block by block: the blocks put back together are
// the file without its byte-order mark, each ends at a line end (the last
// may not), none is larger than its bounds, and the lines are numbered on
// across them; an over-long line ends the reading with its number.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/installer_files.h"
#include "tools/dicmd/import_input.h"

namespace {

void write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

size_t lines_of(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The file's blocks, joined; *blocks counts them; fails the test where a
// block breaks a bound or a number.
std::string read_through(ImportInput& input, size_t* blocks) {
  std::string joined, block;
  size_t first = 0, expected_first = 1;
  *blocks = 0;
  while (input.next(&block, &first)) {
    ++*blocks;
    EXPECT_EQ(first, expected_first);
    EXPECT_LE(lines_of(block), ImportInput::kBlockLines);
    EXPECT_LE(block.size(), ImportInput::kBlockBytes + ImportInput::kLongestLine + 1);
    expected_first += lines_of(block);
    if (!block.empty() && block.back() != '\n') ++expected_first;  // the last line
    joined += block;
  }
  EXPECT_EQ(input.lines(), expected_first - 1);
  return joined;
}

TEST(ImportInput, BlocksGiveTheFileBackLineByLine) {
  const installer_test::ScratchDir dir;
  std::string lines;
  for (int i = 0; i < 80000; ++i) lines += "casa" + std::to_string(i) + "\tcasa\n";
  lines += std::string(ImportInput::kLongestLine, 'x') + "\n";  // as long as a line may be
  for (int i = 0; i < 3000; ++i) lines += std::string(500, 'y') + "\n";
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"mark, many lines, no last line end", "\xEF\xBB\xBF" + lines + "end", lines + "end"},
      {"no mark", lines, lines},
      {"a mark begun only", "\xEF\xBB", "\xEF\xBB"},
      {"a mark alone", "\xEF\xBB\xBF", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir.file("in.tsv"), c.text);
    ImportInput input(dir.file("in.tsv"), "in.tsv");
    size_t blocks = 0;
    const std::string joined = read_through(input, &blocks);
    EXPECT_EQ(input.error(), "");
    EXPECT_TRUE(joined == c.expected) << joined.size() << " bytes of " << c.expected.size();
    if (c.expected.size() > ImportInput::kBlockBytes) {
      EXPECT_GT(blocks, 2u);
    }
  }
}

TEST(ImportInput, ALineTooLongEndsTheReadingWithItsNumber) {
  const installer_test::ScratchDir dir;
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "casa\tcasa\n";
  text += std::string(ImportInput::kLongestLine + 1, 'x') + "\nperro\tperru\n";
  write_text(dir.file("in.tsv"), text);
  ImportInput input(dir.file("in.tsv"), "in.tsv");
  size_t blocks = 0;
  read_through(input, &blocks);
  EXPECT_TRUE(input.too_long());
  EXPECT_EQ(input.error(), "in.tsv line 40001 is longer than 65536 bytes; nothing stored");

  ImportInput missing(dir.file("none.tsv"), "none.tsv");
  std::string block;
  size_t first = 0;
  EXPECT_FALSE(missing.next(&block, &first));
  EXPECT_FALSE(missing.too_long());
  EXPECT_EQ(missing.error(), "cannot open " + dir.file("none.tsv") + ": No such file or directory");
}

}  // namespace
