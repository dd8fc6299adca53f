// The panel file: its byte layout and a reader that never trusts it.  The
// run time (help, panel_display), the panel compiler and the fuzz target all
// decode panels through this file, so a damaged panel file is judged the same
// way everywhere.
//
// Layout (little-endian; offsets are 16-bit and count from the start of the
// file, so everything that is read lies in its first 64 KB):
//
//   index    at offset 0, one uint16 offset per panel number n, at byte 2n;
//            0 means there is no panel n.
//   header   at the panel's offset, 8 bytes:
//              0 top row (int8)      1 left column (int8)
//              2 bottom row (int8)   3 right column (int8)
//              4 number of lines (uint16)
//              6 next panel (uint16, 0 = none)
//   lines    right after the header, each 5 + T bytes:
//              0 row (uint8)  1 column (uint8)
//              2 monochrome attribute (index 0..15 into the monochrome table)
//              3 colour attribute (the attribute byte)
//              4 T, the text length (at most 80)
//              5 T characters (CP850)
//
// Inside a text, "@@@@@@NN" (six 40h and two decimal digits 00..35) is a
// key-name placeholder: when shown it becomes the 8-character name of key
// number NN.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"
#include "screen/key_names.h"

inline constexpr int kPanelIndexEntry = 2;
inline constexpr int kPanelHeaderSize = 8;
inline constexpr int kPanelLineFixed = 5;
inline constexpr int kPanelTextMax = 80;
// A line record is fetched whole, as this many bytes from its start.
inline constexpr int kPanelLineFetch = kPanelLineFixed + kPanelTextMax;
// Nothing at or past this offset is ever read.
inline constexpr uint32_t kPanelFileLimit = 65536;
inline constexpr int kPlaceholderSize = 8;
inline constexpr int kPlaceholderAts = 6;

struct PanelHeader {
  int8_t top = 0;
  int8_t left = 0;
  int8_t bottom = 0;
  int8_t right = 0;
  uint16_t line_count = 0;
  uint16_t next = 0;
};

struct PanelLine {
  uint8_t row = 0;
  uint8_t col = 0;
  uint8_t mono = 0;
  uint8_t colour = 0;
  uint8_t length = 0;
  Byte text[kPanelTextMax] = {};
};

void panel_header_encode(const PanelHeader& header, Byte out[kPanelHeaderSize]);
PanelHeader panel_header_decode(const Byte in[kPanelHeaderSize]);

// Writes the record of line (5 + length bytes) to out; length must be <= 80.
// Returns the number of bytes written.
int panel_line_encode(const PanelLine& line, Byte* out);

// Decodes the line record whose first avail bytes are in. Returns the
// record's size (5 + T), or 0 when the record is not sound: shorter than
// avail allows, or T above 80.
int panel_line_decode(const Byte* in, int avail, PanelLine* line);

// Where the file's bytes come from.  fetch copies up to length bytes starting
// at offset into dest and returns how many the file holds there (0..length);
// the bytes of dest past that count are left zero.  It is never asked for
// bytes at or past kPanelFileLimit.
struct PanelSource {
  int (*fetch)(void* context, uint32_t offset, int length, Byte* dest);
  void* context;
};

// Finds panel n: reads its index entry and header.  False when the file has
// no such panel: the entry lies past the end, is 0, or the header does not lie
// wholly inside the file.  On success *first_line is the offset of its first
// line record.
bool panel_locate(const PanelSource& source, uint16_t n, PanelHeader* header,
                  uint32_t* first_line);

// Reads the line record at *offset into line and moves *offset past it.
// False when the record is not sound (runs past the end of the file or of the
// first 64 KB, or its text is longer than 80): the panel's lines end there.
bool panel_line_read(const PanelSource& source, uint32_t* offset, PanelLine* line);

// Position (0-based) of the leftmost placeholder that starts at or after
// from and lies wholly inside text[0..length), or -1.  Only numbers 00..35
// are placeholders; "@@@@@@36" and above stay text.
int placeholder_find(const Byte* text, int length, int from);

// Number (0..35) of the placeholder at text[at].
int placeholder_number(const Byte* text, int at);

// Replaces every placeholder of text with its key name; names holds the 36
// names of 8 characters one after another.  The length does not change.
void placeholders_replace(Byte* text, int length, const char* names);

// The part of the screen a panel's rectangle covers, shifted by the offsets
// and cut to the 80 x 25 screen.  False when no cell of it is on the screen
// (off the screen, or bottom above top, or right left of left).
struct ScreenRect {
  int top;
  int left;
  int height;
  int width;
};
bool panel_rect_on_screen(const PanelHeader& header, int row_offset, int col_offset,
                          ScreenRect* rect);
