// Encoding and decoding of the panel file; see panel_format.h for the layout.
#include "screen/panel_format.h"

#include <cstring>

// Turns panel file bytes into headers, line records and screen rectangles, checking sizes before
// decoding. A reader calls panel_locate first for the header and the first line's offset, then
// panel_line_read repeatedly with that offset, which moves on by each record's size. Both get
// their bytes through fetch_capped, which keeps the 64 KB limit. Nothing here counts records
// against line_count, so the calling loop must. The encoders write the same layout, and the
// placeholder functions work in place on a decoded text.
static_assert(kPanelLineFetch == 85);
static_assert(kPlaceholderAts + 2 == kPlaceholderSize);
static_assert(kPlaceholderSize == kKeyNameSize);

namespace {

uint16_t get16(const Byte* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(Byte* p, uint16_t v) {
  p[0] = static_cast<Byte>(v & 0xFF);
  p[1] = static_cast<Byte>(v >> 8);
}

// Fetches [offset, offset + length) but nothing at or past the 64 KB limit.
int fetch_capped(const PanelSource& source, uint32_t offset, int length, Byte* dest) {
  // Zeroed before the limit check, so dest is fully defined on every return; length must not be
  // negative.
  std::memset(dest, 0, static_cast<size_t>(length));
  if (offset >= kPanelFileLimit) return 0;
  uint32_t room = kPanelFileLimit - offset;
  // At offset 65530 a request for 85 bytes shrinks to the 6 that are left below the limit.
  int want = static_cast<uint32_t>(length) > room ? static_cast<int>(room) : length;
  int got = source.fetch(source.context, offset, want, dest);
  if (got < 0) return 0;
  return got > want ? want : got;
}

bool is_digit(Byte c) { return c >= '0' && c <= '9'; }

}  // namespace

void panel_header_encode(const PanelHeader& header, Byte out[kPanelHeaderSize]) {
  out[0] = static_cast<Byte>(header.top);
  out[1] = static_cast<Byte>(header.left);
  out[2] = static_cast<Byte>(header.bottom);
  out[3] = static_cast<Byte>(header.right);
  put16(out + 4, header.line_count);
  put16(out + 6, header.next);
}

PanelHeader panel_header_decode(const Byte in[kPanelHeaderSize]) {
  PanelHeader h;
  // The cast brings back the sign: FFh is row -1, above the screen, not row 255.
  h.top = static_cast<int8_t>(in[0]);
  h.left = static_cast<int8_t>(in[1]);
  h.bottom = static_cast<int8_t>(in[2]);
  h.right = static_cast<int8_t>(in[3]);
  h.line_count = get16(in + 4);
  h.next = get16(in + 6);
  return h;
}

int panel_line_encode(const PanelLine& line, Byte* out) {
  out[0] = line.row;
  out[1] = line.col;
  out[2] = line.mono;
  out[3] = line.colour;
  out[4] = line.length;
  std::memcpy(out + kPanelLineFixed, line.text, line.length);
  return kPanelLineFixed + line.length;
}

int panel_line_decode(const Byte* in, int avail, PanelLine* line) {
  if (avail < kPanelLineFixed) return 0;
  int length = in[4];
  // With T = 10 and avail = 12 the record would need 15 bytes, so it is refused before line is
  // touched. An empty text still gives 5, so 0 can only mean failure.
  if (length > kPanelTextMax || kPanelLineFixed + length > avail) return 0;
  line->row = in[0];
  line->col = in[1];
  line->mono = in[2];
  line->colour = in[3];
  line->length = static_cast<uint8_t>(length);
  std::memcpy(line->text, in + kPanelLineFixed, static_cast<size_t>(length));
  return kPanelLineFixed + length;
}

bool panel_locate(const PanelSource& source, uint16_t n, PanelHeader* header,
                  uint32_t* first_line) {
  Byte entry[kPanelIndexEntry];
  // Widened to 32 bits before multiplying; numbers from 32768 up land at or past the limit and
  // fail in the fetch.
  uint32_t at = static_cast<uint32_t>(n) * kPanelIndexEntry;
  if (fetch_capped(source, at, kPanelIndexEntry, entry) < kPanelIndexEntry) return false;
  uint16_t offset = get16(entry);
  // Offset 0 is the index itself: no panel lives there.
  if (offset == 0) return false;
  Byte raw[kPanelHeaderSize];
  if (fetch_capped(source, offset, kPanelHeaderSize, raw) < kPanelHeaderSize) return false;
  *header = panel_header_decode(raw);
  *first_line = static_cast<uint32_t>(offset) + kPanelHeaderSize;
  return true;
}

bool panel_line_read(const PanelSource& source, uint32_t* offset, PanelLine* line) {
  Byte raw[kPanelLineFetch];
  // T is not known yet, so the longest possible record is requested. Fewer bytes are normal near
  // the end of the file; the decoder judges by got.
  int got = fetch_capped(source, *offset, kPanelLineFetch, raw);
  int size = panel_line_decode(raw, got, line);
  if (size == 0) return false;
  *offset += static_cast<uint32_t>(size);
  return true;
}

int placeholder_find(const Byte* text, int length, int from) {
  for (int at = from < 0 ? 0 : from; at + kPlaceholderSize <= length; ++at) {
    // A placeholder begins with "@": the places before the next one are
    // passed over at once.
    const void* ats = std::memchr(text + at, '@', static_cast<size_t>(length - kPlaceholderSize + 1 - at));
    // The search covers only starts that leave room for all 8 characters: with length 10 and at 0,
    // positions 0 to 2.
    if (ats == nullptr) return -1;
    at = static_cast<int>(static_cast<const Byte*>(ats) - text);
    int k = 0;
    while (k < kPlaceholderAts && text[at + k] == '@') ++k;
    // Moving on by one place matters: in "@@@@@@@05" position 0 fails because a seventh "@" stands
    // where a digit should, and position 1 matches.
    if (k < kPlaceholderAts) continue;
    Byte d1 = text[at + kPlaceholderAts];
    Byte d2 = text[at + kPlaceholderAts + 1];
    if (!is_digit(d1) || !is_digit(d2)) continue;
    if ((d1 - '0') * 10 + (d2 - '0') >= kKeyNameCount) continue;
    return at;
  }
  return -1;
}

int placeholder_number(const Byte* text, int at) {
  return (text[at + kPlaceholderAts] - '0') * 10 + (text[at + kPlaceholderAts + 1] - '0');
}

void placeholders_replace(Byte* text, int length, const char* names) {
  // A name never begins with "@" or a digit, so a replacement cannot complete
  // a new placeholder to its left; scanning on after it finds the rest.
  int at = placeholder_find(text, length, 0);
  while (at >= 0) {
    int number = placeholder_number(text, at);
    // Names have no separators, so number 5 is bytes 40 to 47 of names.
    std::memcpy(text + at, names + number * kKeyNameSize, kKeyNameSize);
    at = placeholder_find(text, length, at + kPlaceholderSize);
  }
}

bool panel_rect_on_screen(const PanelHeader& header, int row_offset, int col_offset,
                          ScreenRect* rect) {
  int top = header.top + row_offset;
  int left = header.left + col_offset;
  int bottom = header.bottom + row_offset;
  int right = header.right + col_offset;
  if (top < 1) top = 1;
  if (left < 1) left = 1;
  if (bottom > 25) bottom = 25;
  if (right > 80) right = 80;
  // Tested after the cut, so this catches inverted rectangles and those wholly off the screen
  // alike. Rows 20 to 30 become 20 to 25, height 6.
  if (bottom < top || right < left) return false;
  *rect = ScreenRect{top, left, bottom - top + 1, right - left + 1};
  return true;
}
