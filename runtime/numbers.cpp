// Numbers and their text forms; results come from the scratch ring.
#include "runtime/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

int16_t num_to_int16(double x) {
  if (std::isnan(x)) return 0;
  double t = std::trunc(x);
  if (t <= -32768.0) return -32768;
  if (t >= 32767.0) return 32767;
  return static_cast<int16_t>(t);
}

CountedString num_to_string(double x) {
  // 1e308 in fixed notation with 18 decimals is about 330 characters.
  char text[400];
  int n = std::snprintf(text, sizeof text, "%.18lf", x);
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof text)) n = static_cast<int>(sizeof text) - 1;
  while (n > 1 && text[n - 1] == '0') --n;
  if (n > 1 && text[n - 1] == '.') --n;
  if (n > 255) n = 255;
  CountedString r = temp_string();
  r[0] = static_cast<Byte>(n);
  std::memcpy(r + 1, text, static_cast<size_t>(n));
  return r;
}

double num_from_string(ConstCountedString s) {
  // The decimal form only: white space, an optional sign, digits with an
  // optional ".", an optional exponent.  The C library's own scan also takes
  // hexadecimal numbers, "inf" and "nan", which the text forms of this
  // program never were; such text counts from its first unexpected byte on.
  char text[kScratchSize];
  int len = cs_len(s);
  int i = 0;
  int n = 0;
  auto is_digit = [&](int at) { return at < len && s[1 + at] >= '0' && s[1 + at] <= '9'; };
  while (i < len && std::isspace(s[1 + i])) ++i;
  if (i < len && (s[1 + i] == '+' || s[1 + i] == '-')) text[n++] = static_cast<char>(s[1 + i++]);
  int digits = 0;
  while (is_digit(i)) text[n++] = static_cast<char>(s[1 + i++]), ++digits;
  if (i < len && s[1 + i] == '.') {
    text[n++] = '.';
    ++i;
    while (is_digit(i)) text[n++] = static_cast<char>(s[1 + i++]), ++digits;
  }
  if (digits == 0) return 0;
  if (i < len && (s[1 + i] == 'e' || s[1 + i] == 'E')) {
    int at = i + 1;
    if (at < len && (s[1 + at] == '+' || s[1 + at] == '-')) ++at;
    if (is_digit(at)) {
      while (i < at) text[n++] = static_cast<char>(s[1 + i++]);
      while (is_digit(i)) text[n++] = static_cast<char>(s[1 + i++]);
    }
  }
  text[n] = '\0';
  return std::strtod(text, nullptr);
}

double num_int(double x) { return x >= 0 ? std::floor(x) : -std::floor(-x); }

CountedString num_format(ConstCountedString picture, double x) {
  // q is copied out of the ring at once: the result below takes a buffer too.
  ConstCountedString q = num_to_string(x);
  int lq = cs_len(q);
  const Byte* dot = static_cast<const Byte*>(std::memchr(q + 1, '.', lq));
  int int_len = dot ? static_cast<int>(dot - (q + 1)) : lq;
  Byte int_text[kScratchSize];
  Byte dec_text[kScratchSize];
  std::memcpy(int_text, q + 1, int_len);
  int dec_len = dot ? lq - int_len - 1 : 0;
  if (dot) std::memcpy(dec_text, dot + 1, dec_len);
  temp_release();

  int lp = cs_len(picture);
  Byte pic[kScratchSize];
  std::memcpy(pic, picture + 1, lp);
  const Byte* comma = static_cast<const Byte*>(std::memchr(pic, ',', lp));
  int int_section = comma ? static_cast<int>(comma - pic) : lp;
  int places = 0;
  for (int i = 0; i < int_section; ++i) places += pic[i] == '#';
  if (int_len > places) {
    for (int i = 0; i < lp; ++i) {
      if (pic[i] == '#') pic[i] = '*';
    }
  }

  CountedString r = temp_string();
  r[0] = static_cast<Byte>(lp);
  Byte* out = r + 1;
  int from_right = int_len;
  for (int i = int_section - 1; i >= 0; --i) {
    if (pic[i] != '#') {
      out[i] = pic[i];
    } else if (from_right > 0) {
      out[i] = int_text[--from_right];
    } else {
      out[i] = ' ';
    }
  }
  int from_left = 0;
  for (int i = int_section; i < lp; ++i) {
    if (pic[i] != '#') {
      out[i] = pic[i];
    } else {
      out[i] = from_left < dec_len ? dec_text[from_left++] : '0';
    }
  }
  for (int i = 0; i < lp && !(out[i] >= '0' && out[i] <= '9'); ++i) {
    if (out[i] == '.') out[i] = ' ';
  }
  return r;
}

int16_t num_near(double a, double b) { return std::fabs(a - b) < b / 10 ? 1 : 0; }

void string_prepend_char(Byte c, CountedString s) {
  int len = cs_len(s);
  int keep = len < 255 ? len : 254;
  std::memmove(s + 2, s + 1, keep);
  s[1] = c;
  s[0] = static_cast<Byte>(keep + 1);
}

void string_append_char(Byte c, CountedString s) {
  int len = cs_len(s);
  if (len >= 255) return;
  s[len + 1] = c;
  s[0] = static_cast<Byte>(len + 1);
}
