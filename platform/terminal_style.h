// How a PC attribute byte looks on a terminal: the colour mapping of both
// terminal backends of the console (the screen library's and the plain ANSI
// one), apart from them so that it is tested on its own.
// Attribute: bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7
// blink.  DOS numbers its colours 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 white; terminals (ANSI, curses) 0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
#pragma once

struct CellStyle {
  int fg = -1;  // terminal colour number (8..15 bright), -1 without colours
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool invisible = false;  // monochrome 00h: shown as a blank
  bool operator==(const CellStyle&) const = default;
};

// False when the user asked for no colours (NO_COLOR set and not empty).
bool colours_wanted();

// The terminal colour of DOS colour 0..7.
int dos_colour_to_terminal(int dos_colour);

// colours: 16 (bright foreground as colours 8..15), 8 (bright as bold) or
// 0 (monochrome: a background gives inverse, foreground 1 on black
// underline, bright bold, 00h nothing).
CellStyle cell_style(unsigned char attr, int colours);
