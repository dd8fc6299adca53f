// String functions over counted strings.
#include "runtime/strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/counted_text.h"

namespace {

const std::string k200(200, 'x');

// Positions count from 1 and numbers are cut toward zero, so 2.9 acts as 2 and -0.5 as 0. A count
// of zero or less gives an empty string. Past the end string_substr returns what is left, while
// string_window fills up with blanks: from 4 with width 5, "ABCDE" gives "DE" and three blanks.
// Upper-casing leaves bytes above 127 alone, trimming removes blanks but not tabs, and
// string_chr(322) uses 322 - 256 = 66, the letter B.
TEST(Strings, Slices) {
  struct Case {
    const char* what;
    std::string got;
    std::string want;
  };
  std::string a200(200, 'a');
  std::string b200(200, 'b');
  const Case cases[] = {
      {"concat", text_of(string_concat(Counted("AB"), Counted("CD"))), "ABCD"},
      {"concat cut at 255", text_of(string_concat(Counted(a200), Counted(b200))), a200 + std::string(55, 'b')},
      {"left 2", text_of(string_left(Counted("ABC"), 2)), "AB"},
      {"left 2.9 truncates", text_of(string_left(Counted("ABC"), 2.9)), "AB"},
      {"left -1", text_of(string_left(Counted("ABC"), -1)), ""},
      {"left -0.5", text_of(string_left(Counted("ABC"), -0.5)), ""},
      {"left huge", text_of(string_left(Counted("ABC"), 1e12)), "ABC"},
      {"right 2", text_of(string_right(Counted("ABC"), 2)), "BC"},
      {"right 5", text_of(string_right(Counted("ABC"), 5)), "ABC"},
      {"right 0", text_of(string_right(Counted("ABC"), 0)), ""},
      {"substr 2,2", text_of(string_substr(Counted("ABCDE"), 2, 2)), "BC"},
      {"substr 4,10", text_of(string_substr(Counted("ABCDE"), 4, 10)), "DE"},
      {"substr 6", text_of(string_substr(Counted("ABCDE"), 6, 1)), ""},
      {"substr 0", text_of(string_substr(Counted("ABCDE"), 0, 3)), ""},
      {"substr count 0", text_of(string_substr(Counted("ABCDE"), 1, 0)), ""},
      {"window pads", text_of(string_window(Counted("ABCDE"), 4, 5)), "DE   "},
      {"window inside", text_of(string_window(Counted("ABCDE"), 2, 3)), "BCD"},
      {"window past end", text_of(string_window(Counted("AB"), 5, 2)), "  "},
      {"window width 0", text_of(string_window(Counted("AB"), 1, 0)), ""},
      {"replicate 3", text_of(string_replicate(Counted("AB"), 3)), "ABABAB"},
      {"replicate 0", text_of(string_replicate(Counted("AB"), 0)), ""},
      {"replicate empty", text_of(string_replicate(Counted(""), 5)), ""},
      {"chr 65", text_of(string_chr(65)), "A"},
      {"chr low 8 bits", text_of(string_chr(256 + 66)), "B"},
      {"upper", text_of(string_upper(Counted("abz\xA4\xA0{"))), "ABZ\xA4\xA0{"},
      {"ltrim", text_of(string_ltrim(Counted("  a b  "))), "a b  "},
      {"rtrim", text_of(string_rtrim(Counted("  a b  "))), "  a b"},
      {"ltrim all blanks", text_of(string_ltrim(Counted("   "))), ""},
      {"rtrim tab kept", text_of(string_rtrim(Counted("a\t"))), "a\t"},
      {"ltrim 200", text_of(string_ltrim(Counted("  " + std::string(198, 'y')))), std::string(198, 'y')},
      {"rtrim 255", text_of(string_rtrim(Counted(std::string(254, 'y') + " "))), std::string(254, 'y')},
  };
  // The results were already turned into text while the table was built; the label tells which
  // case failed.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// 200 copies would need 400 characters. 127 whole pairs fill 254 places, and the last place takes
// only the 'A' of the next pair.
TEST(Strings, ReplicateStopsAtExactly255) {
  std::string r = text_of(string_replicate(Counted("AB"), 200));
  ASSERT_EQ(r.size(), 255u);
  EXPECT_EQ(r.back(), 'A');
  EXPECT_EQ(r.substr(0, 4), "ABAB");
}

// The third argument limits the characters copied, and a limit of 0 empties the target. Source and
// target may be the same buffer, in which case the call shortens the string in place.
TEST(Strings, AssignKeepsTheLimitAndMayAlias) {
  Counted dst("old");
  string_assign(dst.data(), Counted("ABCDEF"), 4);
  EXPECT_EQ(text_of(dst), "ABCD");
  string_assign(dst.data(), dst, 2);  // the same buffer
  EXPECT_EQ(text_of(dst), "AB");
  string_assign(dst.data(), Counted("XY"), 0);
  EXPECT_EQ(text_of(dst), "");
}

TEST(Strings, NumbersOfStrings) {
  // The byte counts as unsigned, so 0xA4 gives 164 and not a negative number; an empty string has
  // no first byte and gives 0.
  EXPECT_EQ(string_asc(Counted("\xA4x")), 0xA4);
  EXPECT_EQ(string_asc(Counted("")), 0);
  EXPECT_EQ(string_len(Counted(k200)), 200);
}

// The result is a position counted from 1 in the whole haystack, not from the start of the search:
// "CD" sought in "ABCDCD" from 4 is found at 5. 0 means not found, also for a start of 0 or one
// past the end. An empty needle is found at the start position itself, unless the haystack is
// empty. A start of 2.7 counts as 2.
TEST(Strings, Search) {
  struct Case {
    const char* needle;
    const char* haystack;
    double start;
    double want;
  };
  const Case cases[] = {
      {"CD", "ABCDCD", 4, 5},  {"CD", "ABCDCD", 1, 3},  {"CD", "ABCDCD", 6, 0},
      {"A", "", 1, 0},         {"ABCD", "ABC", 1, 0},   {"C", "ABC", 0, 0},
      {"C", "ABC", 4, 0},      {"ABC", "ABC", 1, 1},    {"", "ABC", 2, 2},
      {"", "", 1, 0},          {"BC", "ABC", 2.7, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_at(Counted(c.needle), Counted(c.haystack), c.start), c.want)
        << c.needle << " in " << c.haystack << " from " << c.start;
  }
}

// Bytes are compared as unsigned values, so 0xA4 comes after 'z'. A string that is the beginning
// of another is the lesser one, and trailing blanks count: "AB" is less than "AB" with a blank.
TEST(Strings, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int sign;  // of string_compare
  };
  const Case cases[] = {
      {"abc", "ABC", 1}, {"AB", "AB ", -1}, {"AB", "ABC", -1}, {"A", "A", 0},
      {"", "", 0},       {"\xA4", "z", 1},  {"B", "AZ", 1},    {"A ", "A", 1},
  };
  for (const Case& c : cases) {
    int r = string_compare(Counted(c.a), Counted(c.b));
    // Only the sign matters in this loop, so the result is reduced to -1, 0 or 1; exact values are
    // checked after it.
    int sign = (r > 0) - (r < 0);
    EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(string_eq(Counted(c.a), Counted(c.b)), c.sign == 0);
    EXPECT_EQ(string_ne(Counted(c.a), Counted(c.b)), c.sign != 0);
    EXPECT_EQ(string_lt(Counted(c.a), Counted(c.b)), c.sign < 0);
    EXPECT_EQ(string_le(Counted(c.a), Counted(c.b)), c.sign <= 0);
    EXPECT_EQ(string_gt(Counted(c.a), Counted(c.b)), c.sign > 0);
    EXPECT_EQ(string_ge(Counted(c.a), Counted(c.b)), c.sign >= 0);
  }
  // The first differing byte decides, with its difference as the result: 97 - 65 = 32.
  EXPECT_EQ(string_compare(Counted("abc"), Counted("ABC")), 'a' - 'A');
  // Where the shorter string runs out without a difference, the lengths are subtracted: 2 - 4 =
  // -2.
  EXPECT_EQ(string_compare(Counted("AB"), Counted("ABCD")), -2);
}

// A word and the same word with one more letter are similar whichever comes first.
TEST(Strings, Similar) {
  EXPECT_EQ(string_similar(Counted("CAS"), Counted("CASA")), 1);
  EXPECT_EQ(string_similar(Counted("CASA"), Counted("CAS")), 1);
  EXPECT_EQ(string_similar(Counted("CASA"), Counted("PERRO")), 0);
}

// Deleting gives 0 on success and -1 when the file is already gone. The name has mixed case and
// must be used exactly as written.
TEST(Strings, FileDelete) {
  char dir[] = "/tmp/dic_strings_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/Gone.TXT";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(file_delete(Counted(path)), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(file_delete(Counted(path)), -1);
  // A NUL inside the name never deletes the file named by its first part.
  f = std::fopen(path.c_str(), "w");
  std::fclose(f);
  // One byte more than the name takes in the terminating NUL. A call that treated this as a C
  // string would stop there and delete the real file, so the next check makes sure that it still
  // exists.
  EXPECT_EQ(file_delete(Counted(std::string_view(path.c_str(), path.size() + 1))), -1);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  // The file must go first, as rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
