// CP850 <-> Unicode and UTF-8.
#include "platform/cp850.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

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

TEST(Cp850, GlyphsOfTheControlCodes) {
  EXPECT_EQ(cp850_glyph(0x00), U' ');
  EXPECT_EQ(cp850_glyph(0x01), U'\u263A');
  EXPECT_EQ(cp850_glyph(0x10), U'\u25BA');
  EXPECT_EQ(cp850_glyph(0x7F), U'\u2302');
  EXPECT_EQ(cp850_glyph(0xC9), U'\u2554');
}

TEST(Cp850, AsturianLettersAndMissingOnes) {
  unsigned char code = 0;
  ASSERT_TRUE(unicode_to_cp850(U'\u1E37', &code));
  EXPECT_EQ(code, 'l');
  ASSERT_TRUE(unicode_to_cp850(U'\u1E24', &code));
  EXPECT_EQ(code, 'H');
  code = 7;
  EXPECT_FALSE(unicode_to_cp850(U'\u20AC', &code));
  EXPECT_EQ(code, 7);
}

TEST(Utf8, RoundTripAndRefusals) {
  for (char32_t ch : {U'a', U'\u00F1', U'\u2554', U'\U0001F600'}) {
    std::string s;
    utf8_append(ch, s);
    char32_t back = 0;
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), &back),
              static_cast<int>(s.size()));
    EXPECT_EQ(back, ch);
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size() - 1, &back),
              0);
  }
  struct Bad {
    const char* bytes;
    std::size_t n;
  };
  const Bad bad[] = {{"\x80", 1}, {"\xc0\x80", 2}, {"\xe0\x80\x80", 3}, {"\xed\xa0\x80", 3},
                     {"\xf5\x80\x80\x80", 4}, {"\xc3\x41", 2}};
  for (const Bad& b : bad) {
    char32_t ch = 0;
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(b.bytes), b.n, &ch), -1) << b.n;
  }
  std::string s;
  utf8_append(0xD800, s);
  EXPECT_EQ(s, "\xef\xbf\xbd");
  EXPECT_EQ(cp850_to_utf8(reinterpret_cast<const unsigned char*>("\xa4o"), 2), "\xc3\xb1o");
}

}  // namespace
