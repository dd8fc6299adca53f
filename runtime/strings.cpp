// String functions over counted strings; results come from the scratch ring.
#include "runtime/strings.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "runtime/numbers.h"

namespace {

// A scratch string holding n bytes from src (n already within 0..255).
CountedString make(const Byte* src, int n) {
  // An empty result comes in as n = 0 with a null src, so the copy is skipped: memmove must not be
  // given a null pointer, even for zero bytes.
  CountedString r = temp_string();
  r[0] = static_cast<Byte>(n);
  if (n > 0) std::memmove(r + 1, src, static_cast<size_t>(n));
  return r;
}

int16_t truth(bool b) { return b ? 1 : 0; }

}  // namespace

void string_assign(CountedString dst, ConstCountedString src, int max_len) {
  // max_len is clamped before the comparison, so n fits the length byte: -3 keeps nothing and 300
  // counts as 255.
  int n = std::min<int>(cs_len(src), std::clamp(max_len, 0, 255));
  // n was taken from src before anything is written, and memmove tolerates overlap; both matter
  // when dst and src are one buffer.
  std::memmove(dst + 1, src + 1, static_cast<size_t>(n));
  dst[0] = static_cast<Byte>(n);
}

CountedString string_concat(ConstCountedString a, ConstCountedString b) {
  int la = cs_len(a);
  // With la = 200 and b 100 long, lb becomes 55 and the sum stays at 255, the most a length byte
  // can hold.
  int lb = std::min(cs_len(b), 255 - la);
  // b may itself be the buffer the ring hands out next; copy through a local.
  Byte tmp[kScratchSize];
  std::memcpy(tmp, a + 1, static_cast<size_t>(la));
  std::memcpy(tmp + la, b + 1, static_cast<size_t>(lb));
  return make(tmp, la + lb);
}

CountedString string_left(ConstCountedString s, double n) {
  // n is truncated first and clamped after, so 2.9 takes 2 characters and -1 takes none.
  int k = std::clamp<int>(num_to_int16(n), 0, cs_len(s));
  Byte tmp[kScratchSize];
  std::memcpy(tmp, s + 1, static_cast<size_t>(k));
  return make(tmp, k);
}

CountedString string_right(ConstCountedString s, double n) {
  int len = cs_len(s);
  int k = std::clamp<int>(num_to_int16(n), 0, len);
  Byte tmp[kScratchSize];
  // For "ABCDE" and k = 2 the copy starts at s + 4, the "D"; the 1 steps over the length byte.
  std::memcpy(tmp, s + 1 + (len - k), static_cast<size_t>(k));
  return make(tmp, k);
}

CountedString string_substr(ConstCountedString s, double start, double count) {
  int len = cs_len(s);
  int p = num_to_int16(start);
  int c = num_to_int16(count);
  if (p < 1 || p > len || c < 1) return make(nullptr, 0);
  // p is within 1..len here, so at least one character remains: "ABCDE" from 4 with count 10 is
  // cut to 2, "DE".
  c = std::min(c, len - p + 1);
  Byte tmp[kScratchSize];
  std::memcpy(tmp, s + p, static_cast<size_t>(c));
  return make(tmp, c);
}

CountedString string_window(ConstCountedString s, int from, int width) {
  int len = cs_len(s);
  int w = std::clamp(width, 0, 255);
  Byte tmp[kScratchSize];
  for (int i = 0; i < w; ++i) {
    long p = static_cast<long>(from) + i;
    // "AB" with from = 0 and width = 4 gives " AB ". The field editor redraws through this, and
    // the blanks wipe characters left on the screen by a longer value.
    tmp[i] = (p >= 1 && p <= len) ? s[p] : ' ';
  }
  return make(tmp, w);
}

CountedString string_replicate(ConstCountedString s, double n) {
  int len = cs_len(s);
  int times = num_to_int16(n);
  // An empty s has to leave here, since the loop below would run its full count without out ever
  // growing.
  if (times <= 0 || len == 0) return make(nullptr, 0);
  Byte tmp[kScratchSize];
  if (len == 1) {  // a run of one byte (the blanks that pad a text)
    const int out = std::min(times, 255);
    std::memset(tmp, s[1], static_cast<size_t>(out));
    return make(tmp, out);
  }
  int out = 0;
  for (int t = 0; t < times && out < 255; ++t) {
    // The last copy may be partial: "abcd" 100 times gives 63 whole copies, 252 bytes, then "abc".
    int k = std::min(len, 255 - out);
    std::memcpy(tmp + out, s + 1, static_cast<size_t>(k));
    out += k;
  }
  return make(tmp, out);
}

CountedString string_chr(double n) {
  // Going through uint16_t makes negative codes wrap: -1 gives 255, and 321 gives 65, "A".
  Byte c = static_cast<Byte>(static_cast<uint16_t>(num_to_int16(n)) & 0xFF);
  return make(&c, 1);
}

double string_asc(ConstCountedString s) { return cs_len(s) == 0 ? 0 : s[1]; }

double string_len(ConstCountedString s) { return cs_len(s); }

CountedString string_upper(ConstCountedString s) {
  int len = cs_len(s);
  Byte tmp[kScratchSize];
  for (int i = 0; i < len; ++i) {
    Byte c = s[i + 1];
    tmp[i] = (c >= 'a' && c <= 'z') ? static_cast<Byte>(c - 'a' + 'A') : c;
  }
  return make(tmp, len);
}

CountedString string_ltrim(ConstCountedString s) {
  int len = cs_len(s);
  int i = 0;
  while (i < len && s[i + 1] == ' ') ++i;
  Byte tmp[kScratchSize];
  // When s is all blanks, i has reached len and nothing is copied, which gives the empty string.
  std::memcpy(tmp, s + 1 + i, static_cast<size_t>(len - i));
  return make(tmp, len - i);
}

CountedString string_rtrim(ConstCountedString s) {
  int len = cs_len(s);
  while (len > 0 && s[len] == ' ') --len;
  Byte tmp[kScratchSize];
  std::memcpy(tmp, s + 1, static_cast<size_t>(len));
  return make(tmp, len);
}

double string_at(ConstCountedString needle, ConstCountedString haystack, double start) {
  int ln = cs_len(needle);
  int lh = cs_len(haystack);
  int from = num_to_int16(start);
  // The last position at which the needle still fits: 4 for a needle of 2 in a haystack of 5. It
  // falls below 1 when the needle is longer than the haystack.
  int last = lh - ln + 1;
  if (last < 1 || from < 1 || from > lh) return 0;
  // For an empty needle last is lh + 1, so it is the test of from against lh above that keeps the
  // answer inside the haystack; an empty haystack therefore gives 0.
  if (ln == 0) return from;
  for (int p = from; p <= last; ++p) {
    if (std::memcmp(haystack + p, needle + 1, static_cast<size_t>(ln)) == 0) return p;
  }
  return 0;
}

int16_t string_compare(ConstCountedString a, ConstCountedString b) {
  int la = cs_len(a);
  int lb = cs_len(b);
  int n = std::min(la, lb);
  for (int i = 1; i <= n; ++i) {
    // The difference lies within -255..255 and so fits the result; the six relations below use
    // only its sign.
    if (a[i] != b[i]) return static_cast<int16_t>(a[i] - b[i]);
  }
  return static_cast<int16_t>(la - lb);
}

int16_t string_eq(ConstCountedString a, ConstCountedString b) { return truth(string_compare(a, b) == 0); }
int16_t string_ne(ConstCountedString a, ConstCountedString b) { return truth(string_compare(a, b) != 0); }
int16_t string_lt(ConstCountedString a, ConstCountedString b) { return truth(string_compare(a, b) < 0); }
int16_t string_le(ConstCountedString a, ConstCountedString b) { return truth(string_compare(a, b) <= 0); }
int16_t string_gt(ConstCountedString a, ConstCountedString b) { return truth(string_compare(a, b) > 0); }
int16_t string_ge(ConstCountedString a, ConstCountedString b) { return truth(string_compare(a, b) >= 0); }

int16_t string_similar(ConstCountedString a, ConstCountedString b) {
  // An empty string is similar to any non-empty one, but two empty strings give 0, as string_at
  // finds nothing in an empty haystack.
  return truth(string_at(a, b, 1) != 0 || string_at(b, a, 1) != 0);
}

int16_t file_delete(ConstCountedString name) {
  int len = cs_len(name);
  char path[kScratchSize];
  std::memcpy(path, name + 1, static_cast<size_t>(len));
  path[len] = '\0';
  // The search covers just the len bytes of the name, so the terminator added above is not found.
  if (std::memchr(path, '\0', static_cast<size_t>(len)) != nullptr) return -1;
  // path is plain char text, which selects the platform's overload and not this function again;
  // any non-zero result becomes -1.
  return ::file_delete(path) == 0 ? 0 : -1;
}
