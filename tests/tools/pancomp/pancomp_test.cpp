// The panel compiler: source to bytes, bytes back to source, its refusals;
// and the panel reader on damaged files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/panel_format.h"
#include "tools/pancomp/key_names.h"
#include "tools/pancomp/panel_image.h"
#include "tools/pancomp/panel_source.h"

namespace {

// Tests the panel compiler from three sides: the library calls on sources held in strings, the
// panel reader on byte images held in memory, and the pancomp program run through the shell.
// compile takes source through parsing and image building, and its result is compared with
// hand-written bytes or with a second compilation of a dump. The reader tests go through
// memory_fetch, which stands in for a file and also checks that no request crosses the 64 KB mark.
// The program tests use DIC.PAN from the binary directory, which must exist beforehand.
std::vector<Byte> compile(const std::string& source, std::vector<SourceMessage>* messages = nullptr) {
  std::vector<PanelDef> panels;
  std::vector<SourceMessage> local;
  // An empty result stands for failure in parsing or in building. It cannot be mistaken for a good
  // image, since a source without panels is refused.
  if (!panel_source_parse(source, &panels, messages ? messages : &local)) return {};
  std::vector<Byte> bytes;
  std::string error;
  if (!panel_image_build(panels, &bytes, &error)) return {};
  return bytes;
}

std::vector<Byte> bytes_of(std::initializer_list<int> list) {
  std::vector<Byte> v;
  for (int b : list) v.push_back(static_cast<Byte>(b));
  return v;
}

TEST(PancompTest, CompilesToTheFileLayout) {
  auto bytes = compile(
      "panel 2\n"
      "  box 5 10 -1 90   # off the screen on purpose\n"
      "  next 1\n"
      "  attr colour=yellow/blue+blink mono=inverse+bright\n"
      "  line 6 12 \"\xC3\xB1{Esc}\\x01{{\"\n"
      "panel 1\n"
      "  box 1 1 1 80\n"
      "  line 1 1 colour=0x1F mono=9 \"a\\\"\\\\\"\n");
  // The index has one two-byte entry for each number from 0 to the highest, while the bodies
  // follow in source order. Panel 2 comes first, at 6; its 8 header bytes, 5 line bytes and 11
  // text bytes put panel 1 at 6 + 24 = 30. In the header the line count comes before the next
  // panel. {Esc} turns into six @ and the key number 02, eight bytes in all.
  std::vector<Byte> expected = bytes_of({
      0, 0, 30, 0, 6, 0,                    // index: no panel 0, panel 1 at 30, panel 2 at 6
      5, 10, 0xFF, 90, 1, 0, 1, 0,          // panel 2 header
      6, 12, 3, 0x9E, 11,                   // its line
      0xA4, '@', '@', '@', '@', '@', '@', '0', '2', 0x01, '{',
      1, 1, 1, 80, 1, 0, 0, 0,              // panel 1 header
      1, 1, 9, 0x1F, 3, 'a', '"', '\\',     // its line
  });
  EXPECT_EQ(bytes, expected);
}

TEST(PancompTest, DumpCompilesBackToTheSameBytes) {
  // The source mixes hard cases: panels out of numeric order, seven @ before 02 (one plain, then a
  // placeholder), a 99 that names no key, unprintable bytes and an empty text.
  const char* source =
      "panel 3\n  box 1 1 25 80\n  next 4\n"
      "  line 1 1 \"\xE2\x95\x94\xE2\x95\x90 \xC3\xA1\xC3\xA9 {Shft-F10}{<--}{pg dn} @@@@@@@02 @@@@@@99\"\n"
      "  line 2 1 colour=grey/white mono=underline+blink \"\\x00\\x7F\\xF0\\xFF\"\n"
      "panel 4\n  box 2 2 3 3\n"
      "panel 0\n  box 1 1 1 1\n  line 200 0 mono=255 \"\"\n";
  auto bytes = compile(source);
  ASSERT_FALSE(bytes.empty());
  std::vector<PanelDef> panels;
  std::vector<std::string> warnings;
  ASSERT_TRUE(panel_image_read(bytes, &panels, &warnings));
  EXPECT_TRUE(warnings.empty());
  std::string dumped = panel_source_write(panels);
  // Bytes are compared, not sources, because a dump may spell the same text differently. The order
  // of the panels must survive too, as it decides where the bodies lie.
  EXPECT_EQ(compile(dumped), bytes) << dumped;
}

TEST(PancompTest, TextsBecomeCp850) {
  // Box drawing, accents, and the Asturian letters CP850 lacks.
  auto bytes = compile("panel 0\n box 1 1 1 1\n line 1 1 \"\xE2\x95\x90\xC3\xB1\xE1\xB8\xB7\xE1\xB8\xA5\"\n");
  // One index entry for panel 0, the panel header, the line header, then one byte for each of the
  // four characters.
  ASSERT_EQ(bytes.size(), 2u + 8 + 5 + 4);
  EXPECT_EQ(std::vector<Byte>(bytes.end() - 4, bytes.end()), bytes_of({0xCD, 0xA4, 'l', 'h'}));
}

TEST(PancompTest, KeyNamesAreTheKeyboardsOwn) {
  EXPECT_EQ(std::string(pancomp_key_name(2)), "Esc     ");
  EXPECT_EQ(std::string(pancomp_key_name(33)), "<--     ");
  EXPECT_EQ(std::string(pancomp_key_name(35)), "Shft-F10");
  // Lookup ignores letter case and takes the name without its padding; the trailing blank below is
  // enough to make it fail.
  EXPECT_EQ(pancomp_key_number("return", 6), 3);
  EXPECT_EQ(pancomp_key_number("Esc ", 4), -1);
}

struct BadSource {
  const char* source;
  const char* message;  // part of the error
};

class PancompErrorTest : public ::testing::TestWithParam<BadSource> {};

// The text, the error flag and a positive line number must belong to the same message. Even the
// empty source has to give a line.
TEST_P(PancompErrorTest, RefusedWithALineNumber) {
  std::vector<SourceMessage> messages;
  EXPECT_TRUE(compile(GetParam().source, &messages).empty());
  bool found = false;
  for (const auto& m : messages)
    if (m.error && m.text.find(GetParam().message) != std::string::npos && m.line > 0) found = true;
  EXPECT_TRUE(found) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PancompErrorTest,
    ::testing::Values(
        BadSource{"", "no panel"}, BadSource{"box 1 1 1 1\n", "before the first"},
        BadSource{"panel 1\n line 1 1 \"x\"\n", "no \"box\""},
        BadSource{"panel 1\n box 1 1 1 1\npanel 1\n box 1 1 1 1\n", "twice"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 \"x\n", "closing quote"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 \"{Alt}\"\n", "unknown key name"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 \"{36}\"\n", "unknown key name"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 \"\xE2\x82\xAC\"\n", "code page 850"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 \"\xC3\"\n", "UTF-8"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 colour=pink/blue \"x\"\n", "foreground"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 colour=yellow/yellow \"x\"\n", "background"},
        BadSource{"panel 1\n box 1 1 1 1\n attr mono=shiny\n", "monochrome"},
        BadSource{"panel 1\n box 1 1 1 1\n line 300 1 \"x\"\n", "outside"},
        BadSource{"panel 40000\n", "outside"}, BadSource{"panel 1\n frame 1 1 1 1\n", "unknown statement"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 \"\x09\"\n", "control"},
        BadSource{"panel 1\n box 1 1 1 1\n line 1 1 "
                  "\"123456789012345678901234567890123456789012345678901234567890123456789012345678901\"\n",
                  "more than 80"}),
    [](const auto& info) {
      // gtest wants unique names of letters, digits and underscores. Runs of other characters
      // shrink to one underscore, and the index separates equal messages: the two key name cases
      // end in 5 and 6. A message needs at least one letter or digit, or back() would meet an
      // empty string.
      std::string n;
      for (const char* p = info.param.message; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p)))
          n += *p;
        else if (!n.empty() && n.back() != '_')
          n += '_';
      if (n.back() != '_') n += '_';
      return n + std::to_string(info.index);
    });

TEST(PancompTest, FileBeyond64KIsRefused) {
  // Each panel takes 8 + 5 * (5 + 80) = 433 bytes, so 200 of them with a 400-byte index make
  // 87000, above 65536. Parsing must still succeed: the size is the builder's concern.
  std::string source;
  for (int n = 0; n < 200; ++n) {
    source += "panel " + std::to_string(n) + "\n box 1 1 25 80\n";
    for (int k = 0; k < 5; ++k) source += " line 1 1 \"" + std::string(80, 'x') + "\"\n";
  }
  std::vector<PanelDef> panels;
  std::vector<SourceMessage> messages;
  ASSERT_TRUE(panel_source_parse(source, &panels, &messages));
  std::vector<Byte> bytes;
  std::string error;
  EXPECT_FALSE(panel_image_build(panels, &bytes, &error));
  EXPECT_NE(error.find("64 KB"), std::string::npos);
}

// ---- the reader on damaged files ----

struct Memory {
  std::vector<Byte> bytes;
};

// Acts as a file read: it copies what is there and returns the count, which is short near the end
// and 0 beyond it.
int memory_fetch(void* context, uint32_t offset, int length, Byte* dest) {
  auto& m = *static_cast<Memory*>(context);
  EXPECT_LE(offset + static_cast<uint32_t>(length), kPanelFileLimit) << "read past 64 KB";
  // Must come before the subtraction below, which would wrap around for an offset past the end.
  if (offset >= m.bytes.size()) return 0;
  int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(length), m.bytes.size() - offset));
  std::memcpy(dest, m.bytes.data() + offset, static_cast<size_t>(n));
  return n;
}

// Lines of panel n that a reader gets; -1 when the panel is not there.
int sound_lines(const std::vector<Byte>& bytes, uint16_t n) {
  Memory m{bytes};
  PanelSource source{memory_fetch, &m};
  PanelHeader h;
  uint32_t at = 0;
  // panel_locate leaves `at` on the first line, and each successful panel_line_read moves it to
  // the next.
  if (!panel_locate(source, n, &h, &at)) return -1;
  int k = 0;
  PanelLine line;
  while (k < h.line_count && panel_line_read(source, &at, &line)) ++k;
  return k;
}

TEST(PanelReaderTest, DamagedFilesGiveWhatIsSound) {
  // Panel 1 at offset 4 with two lines of 1 and 2 characters.
  const std::vector<Byte> good = bytes_of({0, 0, 4, 0, 1, 1, 1, 5, 2, 0, 0, 0,  //
                                          1, 1, 0, 7, 1, 'a', 2, 1, 0, 7, 2, 'b', 'c'});
  EXPECT_EQ(sound_lines(good, 1), 2);
  EXPECT_EQ(sound_lines(good, 0), -1);     // entry 0
  // Entry 9 would be bytes 18 and 19, which really belong to the second line. Read as an offset
  // they give 0x0102 = 258, past the 25 bytes of the file.
  EXPECT_EQ(sound_lines(good, 9), -1);     // entry past the end
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<Byte> part(good.begin(), good.begin() + static_cast<long>(cut));
    int lines = sound_lines(part, 1);
    // The index ends at 4, the header at 12, the first line at 18 and the second at 25. A line
    // counts only when its last byte is present, so a cut at 17 gives 0 lines and one at 18 gives
    // 1.
    EXPECT_EQ(lines, cut < 4 ? -1 : cut < 12 ? -1 : cut < 18 ? 0 : cut < 25 ? 1 : 2) << cut;
  }
  auto long_line = good;
  long_line[16] = 81;  // text length above 80
  EXPECT_EQ(sound_lines(long_line, 1), 0);
  auto far = good;
  far[2] = 0xF0;  // offset past the end
  far[3] = 0xFF;
  EXPECT_EQ(sound_lines(far, 1), -1);
  auto many = good;
  many[8] = 0xFF;  // more lines than the file holds
  many[9] = 0xFF;
  EXPECT_EQ(sound_lines(many, 1), 2);
}

TEST(PanelReaderTest, NothingPast64KIsRead) {
  // A panel whose lines run over the 64 KB mark, in a file larger than that.
  std::vector<Byte> bytes(70000, 0);
  bytes[2] = 0xF0;
  bytes[3] = 0xFF;  // panel 1 at 65520
  Byte header[8] = {1, 1, 1, 80, 10, 0, 0, 0};
  std::memcpy(&bytes[65520], header, 8);
  // All ten lines fit in the 70000 bytes, so it is the 64 KB limit and not the end of the data
  // that stops the reader.
  for (int k = 0; k < 10; ++k) {
    Byte* line = &bytes[65528 + k * 6];
    line[0] = 1; line[1] = 1; line[4] = 1; line[5] = 'x';
  }
  // Records at 65528 + 6k: the one at 65528 + 6 * 1 = 65534 runs past 64 KB.
  EXPECT_EQ(sound_lines(bytes, 1), 1);
}

TEST(PanelReaderTest, PlaceholdersAreFoundLeftmostAndWholly) {
  struct Case {
    const char* text;
    int from;
    int at;
  };
  // In the second case a match at 1 fails because a seventh @ stands where a digit should be, so 2
  // is the answer. Key numbers end at 35, and a search from 1 skips the placeholder at 0.
  for (Case c : {Case{"@@@@@@02", 0, 0}, Case{"x@@@@@@@02", 0, 2}, Case{"@@@@@@36", 0, -1},
                 Case{"@@@@@@0", 0, -1}, Case{"@@@@@@35@@@@@@00", 1, 8}, Case{"@@@@@ 02", 0, -1},
                 Case{"@@@@@@0x", 0, -1}}) {
    auto t = reinterpret_cast<const Byte*>(c.text);
    EXPECT_EQ(placeholder_find(t, static_cast<int>(std::strlen(c.text)), c.from), c.at) << c.text;
  }
  std::string names;
  // Builds one table of 36 names, each padded to eight characters. A placeholder has the same
  // width, so the text can be changed in place without moving what follows.
  for (int n = 0; n < 36; ++n) names += pancomp_key_name(n);
  Byte text[] = "@@@@@@03+@@@@@@14@@@@@@99";
  placeholders_replace(text, 25, names.c_str());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 25), "RETURN  +TAB     @@@@@@99");
}

TEST(PanelReaderTest, RectangleIsCutToTheScreen) {
  struct Case {
    int top, left, bottom, right;
    bool on_screen;
    ScreenRect rect;
  };
  // Edges are inclusive: rows 20 to 30 are cut at 25, leaving 25 - 20 + 1 = 6, and columns 70 to
  // 90 are cut at 80, leaving 11. A bottom above the top gives no rectangle.
  for (Case c : {Case{1, 1, 25, 80, true, {1, 1, 25, 80}}, Case{20, 70, 30, 90, true, {20, 70, 6, 11}},
                 Case{-5, -5, 2, 2, true, {1, 1, 2, 2}}, Case{26, 1, 30, 80, false, {}},
                 Case{5, 5, 4, 10, false, {}}, Case{1, 81, 2, 100, false, {}}}) {
    PanelHeader h;
    h.top = static_cast<int8_t>(c.top);
    h.left = static_cast<int8_t>(c.left);
    h.bottom = static_cast<int8_t>(c.bottom);
    h.right = static_cast<int8_t>(c.right);
    ScreenRect r{};
    ASSERT_EQ(panel_rect_on_screen(h, 0, 0, &r), c.on_screen) << c.top << " " << c.left;
    if (c.on_screen) {
      EXPECT_EQ(r.top, c.rect.top);
      EXPECT_EQ(r.left, c.rect.left);
      EXPECT_EQ(r.height, c.rect.height);
      EXPECT_EQ(r.width, c.rect.width);
    }
  }
}

// ---- the program itself ----

std::string slurp(const std::string& name) {
  // A missing file gives an empty string, so callers check for content before trusting a
  // comparison.
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PancompProgramTest, DumpOfTheDictionaryPanelsCompilesToTheSameFile) {
  std::string bin = DIC_BIN_DIR;
  std::string pan = bin + "/DIC.PAN";
  ASSERT_FALSE(slurp(pan).empty()) << pan;
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char dir[] = "/tmp/pancomp_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string source = std::string(dir) + "/dump.panels", again = std::string(dir) + "/again.pan";
  ASSERT_EQ(std::system((bin + "/pancomp --dump " + pan + " -o " + source).c_str()), 0);
  ASSERT_EQ(std::system((bin + "/pancomp " + source + " -o " + again).c_str()), 0);
  EXPECT_EQ(slurp(again), slurp(pan));
  std::filesystem::remove_all(dir);
}

TEST(PancompProgramTest, DamagedFileIsDumpedWithAWarning) {
  std::string bin = DIC_BIN_DIR;
  char dir[] = "/tmp/pancomp_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string cut = std::string(dir) + "/cut.pan";
  std::string pan = slurp(bin + "/DIC.PAN");
  // The temporary stream closes at the end of this statement, so the shortened file is complete
  // before the program starts.
  std::ofstream(cut, std::ios::binary) << pan.substr(0, pan.size() - 3);
  int status = std::system((bin + "/pancomp --dump " + cut + " -o " + dir + "/cut.panels 2>/dev/null").c_str());
  // std::system returns a wait status, to be unpacked first. Exit status 1 goes together with a
  // dump that is still written.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_FALSE(slurp(std::string(dir) + "/cut.panels").empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
