// Dates as DDMMYYYY text: sort keys, day numbers, closeness.
#include "runtime/dates.h"

#include <cmath>
#include <cstdlib>

#include "runtime/strings.h"

namespace {

// Character at 1-based position p, "0" past the end of d.
Byte digit_at(ConstCountedString d, int p) { return p <= cs_len(d) ? d[p] : '0'; }

// Value of the digit characters at positions from..to, each code minus 30h
// weighted by its place (other characters are not refused).
int field_value(ConstCountedString d, int from, int to) {
  int v = 0;
  for (int p = from; p <= to; ++p) v = v * 10 + (digit_at(d, p) - '0');
  return v;
}

int16_t key_compare(ConstCountedString a, ConstCountedString b) {
  Byte ka[9];
  Byte kb[9];
  ConstCountedString t = date_sort_key(a);
  for (int i = 0; i < 9; ++i) ka[i] = t[i];
  t = date_sort_key(b);
  for (int i = 0; i < 9; ++i) kb[i] = t[i];
  temp_release();
  temp_release();
  return string_compare(ka, kb);
}

}  // namespace

CountedString date_sort_key(ConstCountedString d) {
  static constexpr int kOrder[8] = {5, 6, 7, 8, 3, 4, 1, 2};
  CountedString r = temp_string();
  r[0] = 8;
  for (int i = 0; i < 8; ++i) r[i + 1] = digit_at(d, kOrder[i]);
  return r;
}

int16_t date_lt(ConstCountedString a, ConstCountedString b) { return key_compare(a, b) < 0; }
int16_t date_le(ConstCountedString a, ConstCountedString b) { return key_compare(a, b) <= 0; }
int16_t date_gt(ConstCountedString a, ConstCountedString b) { return key_compare(a, b) > 0; }
int16_t date_ge(ConstCountedString a, ConstCountedString b) { return key_compare(a, b) >= 0; }

int32_t date_to_day_number(ConstCountedString d) {
  int day = field_value(d, 1, 2);
  int month = field_value(d, 3, 4);
  int year = field_value(d, 5, 8);
  int y = year;
  int m = month + 1;
  if (month <= 2) {
    y = year - 1;
    m = month + 13;
  }
  double n = std::floor(365.25 * y) + std::floor(30.6001 * m) + day;
  return static_cast<int32_t>(n);
}

int16_t date_near(ConstCountedString a, ConstCountedString b) {
  return std::llabs(static_cast<long long>(date_to_day_number(a)) - date_to_day_number(b)) < 30;
}
