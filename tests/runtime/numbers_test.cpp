// Numbers and their text forms.
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/counted_text.h"

namespace {

// Negative zero keeps its sign, and a fraction below one keeps the 0 before its point.
TEST(Numbers, ToString) {
  struct Case {
    double x;
    const char* want;
  };
  const Case cases[] = {
      {0.5, "0.5"}, {-2, "-2"},   {1000000, "1000000"}, {3, "3"},     {2.5, "2.5"},
      {100, "100"}, {-0.0, "-0"}, {0, "0"},             {-0.25, "-0.25"}, {10, "10"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(num_to_string(c.x)), c.want) << c.x;
}

// 1e300 has 301 digits before the point, more than a counted string can hold. The cut drops digits
// at the end, so the first one is still '1'.
TEST(Numbers, ToStringOfHugeValuesIsCutAt255) {
  std::string t = text_of(num_to_string(1e300));
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t[0], '1');
}

// After leading blanks the longest decimal prefix counts and the rest is ignored. An exponent
// without digits is dropped, so "2e+" gives 2, and text without a number gives 0.
TEST(Numbers, FromString) {
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {"", 0},      {"abc", 0},      {"12abc", 12},  {" 3.5E2", 350}, {"-7.25", -7.25},
      {"+4", 4},    {"1e3x", 1000},  {".5", 0.5},    {"  ", 0},       {"-", 0},
      {"5.", 5},    {"2e", 2},       {"2e+", 2},     {"-1.5e-1", -0.15},
      // No hexadecimal numbers, no "inf" or "nan": only the decimal form.
      {"0x1A", 0},  {"inf", 0},      {"nan", 0},     {"-Infinity", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(num_from_string(Counted(c.text)), c.want) << c.text;
}

// Fractions are cut toward zero, not down: -2.7 becomes -2. The 16-bit form also stops at its
// limits instead of wrapping, so 40000 gives 32767, and a NaN gives 0.
TEST(Numbers, IntAndToInt16) {
  EXPECT_EQ(num_int(-2.7), -2);
  EXPECT_EQ(num_int(2.7), 2);
  EXPECT_EQ(num_int(-0.5), 0);
  struct Case {
    double x;
    int want;
  };
  const Case cases[] = {
      {2.9, 2},         {-2.9, -2},        {32767.9, 32767}, {40000, 32767},
      {-40000, -32768}, {1e300, 32767},    {-1e300, -32768},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(num_to_int16(c.x), c.want) << c.x;
}

// In a picture the comma marks decimals and the point groups thousands. Surplus decimals are cut,
// not rounded: 1.99 in "###,#" ends in "1,9". The sign needs a place of its own, so -123 does not
// fit "###" and stars replace the digits. Unused leading places, and a point among them, become
// blanks, while other characters are copied.
TEST(Numbers, Format) {
  struct Case {
    const char* picture;
    double x;
    const char* want;
  };
  const Case cases[] = {
      {"####", 42, "  42"},
      {"#.###,##", 12.5, "   12,50"},
      {"#.###,##", 1234.5, "1.234,50"},
      {"#.###,##", 123456, "* ***,**"},
      {"###,##", -12.5, "-12,50"},
      {"###", -123, "***"},
      {"#,##", 2.675, "2,67"},
      {"##", 0, " 0"},
      {"#.###", 5, "    5"},
      {"###,#", 1.99, "  1,9"},
      {"", 5, ""},
      {"x##y", 7, "x 7y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(num_format(Counted(c.picture), c.x)), c.want) << c.picture << " " << c.x;
  }
}

// Against 100, a distance of 5 is near and 10 is not. Equal values that are zero or negative are
// not near either.
TEST(Numbers, Near) {
  struct Case {
    double a, b;
    int want;
  };
  const Case cases[] = {{95, 100, 1}, {105, 100, 1}, {110, 100, 0}, {90, 100, 0},
                        {-5, -5, 0},  {0, 0, 0},     {1, -100, 0}};
  for (const Case& c : cases) EXPECT_EQ(num_near(c.a, c.b), c.want) << c.a << " " << c.b;
}

// A full string treats the two calls differently: appending changes nothing, while prepending
// moves the text along and pushes the last character out.
TEST(Numbers, PrependAndAppendInPlace) {
  Counted s("BC");
  string_prepend_char('A', s.data());
  string_append_char('D', s.data());
  EXPECT_EQ(text_of(s), "ABCD");
  Counted full(std::string(255, 'x'));
  string_append_char('y', full.data());
  EXPECT_EQ(text_of(full), std::string(255, 'x'));
  string_prepend_char('y', full.data());
  EXPECT_EQ(text_of(full), "y" + std::string(254, 'x'));
}

}  // namespace
