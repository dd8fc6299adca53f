// CP850 <-> Unicode and UTF-8.
#include "platform/cp850.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

// The set catches two codes that share a character, and the way back catches a character that
// returns another code. Together they hold the table to one-to-one over all 256 codes, control
// codes included.
TEST(Cp850, EveryCodeHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t ch = cp850_to_unicode(static_cast<unsigned char>(code));
    EXPECT_TRUE(seen.insert(ch).second) << "code " << code;
    unsigned char back = 0;
    ASSERT_TRUE(unicode_to_cp850(ch, &back)) << "code " << code;
    EXPECT_EQ(back, code);
  }
}

TEST(Cp850, KnownCharacters) {
  struct Case {
    unsigned char code;
    char32_t ch;
  };
  const Case cases[] = {
      {0x41, U'A'},    {0x80, U'\u00C7'}, {0xA0, U'\u00E1'}, {0xA4, U'\u00F1'}, {0xA5, U'\u00D1'},
      {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0x9F, U'\u0192'},
      {0xD5, U'\u0131'}, {0xF2, U'\u2017'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(cp850_to_unicode(c.code), c.ch) << int(c.code);
}

// A glyph is what a cell shows, so control codes get pictures here: 0x01 is a face, and 0x00 a
// blank. From 0xC9 the answer is the same as cp850_to_unicode gives.
TEST(Cp850, GlyphsOfTheControlCodes) {
  EXPECT_EQ(cp850_glyph(0x00), U' ');
  EXPECT_EQ(cp850_glyph(0x01), U'\u263A');
  EXPECT_EQ(cp850_glyph(0x10), U'\u25BA');
  EXPECT_EQ(cp850_glyph(0x7F), U'\u2302');
  EXPECT_EQ(cp850_glyph(0xC9), U'\u2554');
}

// The letters with a dot below have no code of their own and fall back to the plain letter, so
// this direction takes more characters than the table holds.
TEST(Cp850, AsturianLettersAndMissingOnes) {
  unsigned char code = 0;
  ASSERT_TRUE(unicode_to_cp850(U'\u1E37', &code));
  EXPECT_EQ(code, 'l');
  ASSERT_TRUE(unicode_to_cp850(U'\u1E24', &code));
  EXPECT_EQ(code, 'H');
  // The preset 7 shows that a failed lookup leaves the caller's code as it was.
  code = 7;
  EXPECT_FALSE(unicode_to_cp850(U'\u20AC', &code));
  EXPECT_EQ(code, 7);
}

TEST(Utf8, RoundTripAndRefusals) {
  // One character for each UTF-8 length, from one byte to four.
  for (char32_t ch : {U'a', U'\u00F1', U'\u2554', U'\U0001F600'}) {
    std::string s;
    utf8_append(ch, s);
    char32_t back = 0;
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &back),
              static_cast<int>(s.size()));
    EXPECT_EQ(back, ch);
    // One byte short gives 0, which tells input that may still be completed from malformed input,
    // answered with -1. For 'a' this is the empty input.
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size() - 1, &back),
              0);
  }
  struct Bad {
    const char* bytes;
    std::size_t n;
  };
  // In order: a continuation byte alone, zero written too long in two and in three bytes, a
  // surrogate, a value above U+10FFFF, and a lead byte followed by a plain letter.
  const Bad bad[] = {{"\x80", 1}, {"\xc0\x80", 2}, {"\xe0\x80\x80", 3}, {"\xed\xa0\x80", 3},
                     {"\xf5\x80\x80\x80", 4}, {"\xc3\x41", 2}};
  for (const Bad& b : bad) {
    char32_t ch = 0;
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(b.bytes), b.n, &ch), -1) << b.n;
  }
  std::string s;
  // A surrogate has no UTF-8 form, so the three bytes of U+FFFD are appended in its place.
  utf8_append(0xD800, s);
  EXPECT_EQ(s, "\xef\xbf\xbd");
  EXPECT_EQ(cp850_to_utf8(reinterpret_cast<const unsigned char*>("\xa4o"), 2), "\xc3\xb1o");
}

// The three ways text from outside comes in: an import or the word list
// (refused whole at anything CP850 cannot hold), a typed word (what CP850
// lacks is left out, as the keyboard does) and text only shown or printed
// (marked "?").  One case a row, the three answers side by side.
TEST(Cp850, TextFromOutsideIsRefusedDroppedOrMarkedAsItsUseAsks) {
  // When ok is false, cp850 is the text converted before the stop: the euro row refuses but still
  // leaves "5".
  struct Answer {
    bool ok;
    const char* cp850;
  };
  const struct {
    const char* utf8;
    Answer refuse, drop, mark;
  } cases[] = {
      {"casa", {true, "casa"}, {true, "casa"}, {true, "casa"}},
      {"\xC3\xBAtil", {true, "\xA3til"}, {true, "\xA3til"}, {true, "\xA3til"}},           // útil
      {"va\xE1\xB8\xB7" "e", {true, "vale"}, {true, "vale"}, {true, "vale"}},               // l with dot below
      {"val\xCC\xA3" "e", {true, "vale"}, {true, "vale"}, {true, "val?e"}},                 // l + combining dot
      {"\xCC\xA3" "a", {false, ""}, {true, "a"}, {true, "?a"}},                            // the dot after nothing
      {"5\xE2\x82\xAC", {false, "5"}, {true, "5"}, {true, "5?"}},                          // euro sign
      {"a\tb", {false, "a"}, {true, "ab"}, {true, "a?b"}},
      {"a\x7F", {false, "a"}, {true, "a"}, {true, "a?"}},
      {"a\xC3", {false, "a"}, {false, "a"}, {true, "a?"}},                                  // cut sequence
      {"\xC0\xAF" "b", {false, ""}, {false, ""}, {true, "??b"}},                            // overlong
  };
  for (const auto& c : cases) {
    const std::pair<Cp850Lack, Answer> ways[] = {
        {Cp850Lack::kRefuse, c.refuse}, {Cp850Lack::kDrop, c.drop}, {Cp850Lack::kMark, c.mark}};
    for (const auto& [lack, want] : ways) {
      // The old content shows that the result replaces what the string held, even when the call
      // fails.
      std::string out = "left over";
      EXPECT_EQ(cp850_from_utf8(c.utf8, lack, &out), want.ok) << c.utf8 << " way " << static_cast<int>(lack);
      EXPECT_EQ(out, want.cp850) << c.utf8 << " way " << static_cast<int>(lack);
    }
  }
}

// One character at a time, as the panel compiler reads a text between its
// escapes: what the character is decides the compiler's message.
TEST(Cp850, OneCharacterTellsWhatItIsAndHowManyBytesItTakes) {
  // Malformed input takes one byte, whatever its lead byte promised, so a caller can go on at the
  // next byte: E2 82 takes 1, while the whole euro sign takes 3.
  const struct {
    const char* utf8;
    Cp850Fit fit;
    std::size_t taken;
    char32_t ch;
    unsigned char code;
  } cases[] = {
      {"A", Cp850Fit::kText, 1, U'A', 'A'},
      {"\xC3\xB1", Cp850Fit::kText, 2, U'\u00F1', 0xA4},
      {"\x1B", Cp850Fit::kControl, 1, 0x1B, 0},
      {"\xE2\x82\xAC", Cp850Fit::kNoCode, 3, U'\u20AC', 0},
      {"\xE2\x82", Cp850Fit::kNotUtf8, 1, 0, 0},
      {"\xFF", Cp850Fit::kNotUtf8, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string text = c.utf8;
    std::size_t taken = 0;
    char32_t ch = 0;
    unsigned char code = 0;
    EXPECT_EQ(cp850_from_utf8_char(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &taken, &ch,
                                   &code),
              c.fit)
        << text;
    EXPECT_EQ(taken, c.taken) << text;
    // Broken input has no character to compare; the zeros in those rows only fill the table.
    if (c.fit != Cp850Fit::kNotUtf8) {
      EXPECT_EQ(ch, c.ch) << text;
    }
    // A code is expected only for text. Control characters and those without a code still report
    // the character itself, which a message can name.
    if (c.fit == Cp850Fit::kText) {
      EXPECT_EQ(code, c.code) << text;
    }
  }
}

}  // namespace
