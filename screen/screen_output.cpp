// Screen output: attribute strings, say_at, the message and error lines.
// Video memory is the console's; every write goes there and to screen_copy.
#include "screen/screen_output.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/console.h"
#include "runtime/program.h"

static_assert(kScreenCells == kConsoleCells);

uint16_t screen_copy[kScreenCells];
int cursor_row = 1;
int cursor_col = 1;

namespace {

// Monochrome attributes by the sum of the flags I 1, B/D 2, S 4, P 8.
constexpr Byte kMonoTable[16] = {
    0x07, 0x70, 0x0F, 0x70, 0x01, 0x70, 0x09, 0x70,
    0x87, 0xF0, 0x8F, 0xF0, 0x81, 0xF0, 0x89, 0xF0,
};

// Colour letters: upper case at place k sets foreground k, lower case at
// place 8 + k sets background k (N black, Z blue, V green, C cyan, R red,
// M magenta, A brown, L white).
constexpr char kColourLetters[] = "NZVCRMALnzvcrmal";

constexpr Byte kErrorColour = 0xCF;
constexpr Byte kErrorMono = 0xF0;

void write_cells(const Byte* chars, int count, int row, int col, Byte attr) {
  uint16_t* video = console_video();
  const long start = static_cast<long>(row - 1) * kScreenCols + (col - 1);
  // Only the cells on the screen: none before the first, nothing past the
  // last.
  const long first = start < 0 ? -start : 0;
  const long end = std::min<long>(count, kScreenCells - start);
  if (first >= end) return;
  const uint16_t high = static_cast<uint16_t>(attr << 8);
  const long n = end - first;
  uint16_t* copy = screen_copy + (start + first);
  const Byte* from = chars + first;
  long k = 0;
#ifdef __SSE2__
  // Sixteen cells at a time: each character byte beside its attribute byte.
  const __m128i attribute = _mm_set1_epi8(static_cast<char>(attr));
  for (; k + 16 <= n; k += 16) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + k), _mm_unpacklo_epi8(text, attribute));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + k + 8), _mm_unpackhi_epi8(text, attribute));
  }
#endif
  for (; k < n; ++k) copy[k] = static_cast<uint16_t>(high | from[k]);
  std::memcpy(video + (start + first), copy, static_cast<size_t>(n) * sizeof(uint16_t));
}

// Line 25 from column 1: text cut or blank-filled to 80 columns.
void line_25(const Byte* text, int len, Byte attr) {
  Byte line[kScreenCols];
  std::memset(line, ' ', sizeof line);
  std::memcpy(line, text, static_cast<size_t>(std::min(len, kScreenCols)));
  write_cells(line, kScreenCols, kScreenRows, 1, attr);
}

}  // namespace

Byte char_upper(Byte c) { return (c >= 'a' && c <= 'z') ? static_cast<Byte>(c - 'a' + 'A') : c; }

Byte attribute_mono(ConstCountedString attr) {
  int index = 0;
  for (int i = 1; i <= cs_len(attr); ++i) {
    switch (char_upper(attr[i])) {
      case 'I': index |= 1; break;
      case 'B':
      case 'D': index |= 2; break;
      case 'S': index |= 4; break;
      case 'P': index |= 8; break;
      default: break;
    }
  }
  return kMonoTable[index];
}

Byte attribute_colour(ConstCountedString attr) {
  Byte value = 0;
  bool inverse = false;
  bool any_colour = false;
  for (int i = 1; i <= cs_len(attr); ++i) {
    Byte c = attr[i];
    switch (char_upper(c)) {
      case 'B':
      case 'D': value |= 0x08; continue;
      case 'P': value |= 0x80; continue;
      case 'I': inverse = true; continue;
      default: break;
    }
    const char* at = c != 0 ? std::strchr(kColourLetters, c) : nullptr;
    if (at == nullptr) continue;
    int place = static_cast<int>(at - kColourLetters);
    value |= place < 8 ? static_cast<Byte>(place) : static_cast<Byte>((place - 8) << 4);
    any_colour = true;
  }
  if (!any_colour) {
    value |= inverse ? 0x20 : 0x02;
    if (value & 0x08) value |= 0x06;
  }
  return value;
}

void say_at(ConstCountedString text, int row, int col, ConstCountedString attr) {
  Byte a;
  if (cs_len(attr) == 2 && attr[1] == 0x1B) {
    a = attr[2];
  } else {
    a = colour_mode == 1 ? attribute_colour(attr) : attribute_mono(attr);
  }
  write_cells(text + 1, cs_len(text), row, col, a);
}

void screen_clear() {
  uint16_t* video = console_video();
  for (int i = 0; i < kScreenCells; ++i) {
    video[i] = 0x0720;
    screen_copy[i] = 0x0720;
  }
}

void cursor_set(int row, int col) {
  console_set_cursor(row - 1, col - 1);
  cursor_row = row;
  cursor_col = col;
}

void beep() { console_beep(); }

void message_line(const char* text, const char* attr_letters) {
  Byte attr[kScratchSize];
  std::memcpy(attr, string_from_text(attr_letters), kScratchSize);
  temp_release();
  Byte a = (cs_len(attr) == 2 && attr[1] == 0x1B) ? attr[2]
           : colour_mode == 1                      ? attribute_colour(attr)
                                                   : attribute_mono(attr);
  int len = static_cast<int>(strnlen(text, kScreenCols));
  line_25(reinterpret_cast<const Byte*>(text), len, a);
}

void error_line(ConstCountedString buffer) {
  int len = cs_len(buffer);
  const void* mark = std::memchr(buffer + 1, '#', static_cast<size_t>(len));
  if (mark != nullptr) len = static_cast<int>(static_cast<const Byte*>(mark) - (buffer + 1));
  line_25(buffer + 1, len, colour_mode == 1 ? kErrorColour : kErrorMono);
}
