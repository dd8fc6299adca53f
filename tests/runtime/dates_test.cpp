// Dates as DDMMYYYY text.
#include "runtime/dates.h"

#include <gtest/gtest.h>

#include "runtime/strings.h"
#include "tests/support/counted_text.h"

namespace {

// The key puts the year first, then month, then day, so a plain comparison of two keys follows the
// calendar.
TEST(Dates, SortKeyAndOrder) {
  EXPECT_EQ(text_of(date_sort_key(Counted("31121999"))), "19991231");
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"31121999", "01012000", -1},  // plain strings compare the other way
      {"01012000", "31121999", 1},
      {"15062001", "15062001", 0},
      {"01022000", "31012000", 1},
  };
  // The four comparisons are all checked against one sign, so equal dates must pass both date_le
  // and date_ge and fail date_lt and date_gt.
  for (const Case& c : cases) {
    EXPECT_EQ(date_lt(Counted(c.a), Counted(c.b)), c.sign < 0) << c.a << " " << c.b;
    EXPECT_EQ(date_le(Counted(c.a), Counted(c.b)), c.sign <= 0) << c.a << " " << c.b;
    EXPECT_EQ(date_gt(Counted(c.a), Counted(c.b)), c.sign > 0) << c.a << " " << c.b;
    EXPECT_EQ(date_ge(Counted(c.a), Counted(c.b)), c.sign >= 0) << c.a << " " << c.b;
  }
  // As raw text the earlier date is the greater one, because '3' sorts after '0'; date_gt gives 0
  // for the same pair.
  EXPECT_EQ(string_gt(Counted("31121999"), Counted("01012000")), 1);
}

TEST(Dates, DayNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int difference;  // day number of b minus that of a
  };
  const Case cases[] = {
      {"28022000", "01032000", 2},  // 2000 a leap year
      {"28021900", "01031900", 2},  // no century rule
      {"28022001", "01032001", 1},
      {"31121999", "01012000", 1},
      {"01012000", "30012000", 29},
      {"01012000", "01012001", 366},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_to_day_number(Counted(c.b)) - date_to_day_number(Counted(c.a)), c.difference)
        << c.a << " " << c.b;
  }
  // The formula itself: floor(365.25 * 1999) + floor(30.6001 * 15) + 28.
  EXPECT_EQ(date_to_day_number(Counted("28022000")), 730134 + 459 + 28);
}

// A distance of 29 days is near and 30 is not, and at 30 the order of the two dates makes no
// difference.
TEST(Dates, Near) {
  EXPECT_EQ(date_near(Counted("01012000"), Counted("30012000")), 1);
  EXPECT_EQ(date_near(Counted("01012000"), Counted("31012000")), 0);
  EXPECT_EQ(date_near(Counted("31012000"), Counted("01012000")), 0);
}

TEST(Dates, ShortValuesReadNoFurtherThanTheirLength) {
  Counted shortened("1512");
  Byte* raw = shortened.data();
  raw[5] = '9';  // stale bytes past the length must not count
  // The text holds only day 15 and month 12, so the four year digits come out as '0'.
  EXPECT_EQ(text_of(date_sort_key(shortened)), "00001215");
}

}  // namespace
