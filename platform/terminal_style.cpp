// Attribute byte -> terminal style.
#include "platform/terminal_style.h"

#include <cstdlib>

namespace {
// DOS colour number -> terminal colour number.
constexpr int kDosToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

bool colours_wanted() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || *no_color == '\0';
}

// The mask keeps the index inside the table: 12 counts as 4 and gives 1.
int dos_colour_to_terminal(int dos_colour) { return kDosToTerminal[dos_colour & 7]; }

CellStyle cell_style(unsigned char attr, int colours) {
  CellStyle s;
  int fg = attr & 0x07;
  bool bright = (attr & 0x08) != 0;
  int bg = (attr >> 4) & 0x07;
  s.blink = (attr & 0x80) != 0;
  if (colours >= 8) {
    // Attribute 1Eh, for example, gives foreground 11 on background 4 with 16 colours, but 3 on 4
    // plus bold with 8.
    s.fg = kDosToTerminal[fg] + (bright && colours >= 16 ? 8 : 0);
    s.bg = kDosToTerminal[bg];
    s.bold = bright && colours < 16;
    return s;
  }
  s.bold = bright;
  // Bright and blink are not looked at, so 08h and 80h are blank too. Background comes before
  // underline: 71h is only reversed.
  if (fg == 0 && bg == 0) {
    s.invisible = true;
  } else if (bg != 0) {
    s.reverse = true;
  } else if (fg == 1) {
    s.underline = true;
  }
  return s;
}
