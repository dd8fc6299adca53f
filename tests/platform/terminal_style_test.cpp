// How attribute bytes look on terminals of 16, 8 and no colours.
#include "platform/terminal_style.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalStyle, DosColoursAreNotAnsiColours) {
  // black blue green cyan red magenta brown white
  const int want[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(dos_colour_to_terminal(c), want[c]) << c;
}

TEST(TerminalStyle, Attributes) {
  struct Case {
    unsigned char attr;
    int colours;
    CellStyle want;
  };
  auto style = [](int fg, int bg, bool bold = false, bool blink = false) {
    CellStyle s;
    s.fg = fg;
    s.bg = bg;
    s.bold = bold;
    s.blink = blink;
    return s;
  };
  auto mono = [](bool bold, bool blink, bool reverse, bool underline, bool invisible = false) {
    CellStyle s;
    s.bold = bold;
    s.blink = blink;
    s.reverse = reverse;
    s.underline = underline;
    s.invisible = invisible;
    return s;
  };
  const Case cases[] = {
      {0x07, 16, style(7, 0)},
      {0x1F, 16, style(15, 4)},              // bright white on blue
      {0x0E, 16, style(11, 0)},              // yellow: bright brown
      {0xCF, 16, style(15, 1, false, true)}, // the error line: blinking bright white on red
      {0x71, 16, style(4, 7)},
      {0x3F, 8, style(7, 6, true)},          // bright as bold with 8 colours
      {0x02, 8, style(2, 0)},
      {0x07, 0, mono(false, false, false, false)},
      {0x70, 0, mono(false, false, true, false)},
      {0x0F, 0, mono(true, false, false, false)},
      {0x01, 0, mono(false, false, false, true)},
      {0x09, 0, mono(true, false, false, true)},
      {0x87, 0, mono(false, true, false, false)},
      {0xF0, 0, mono(false, true, true, false)},
      {0x00, 0, mono(false, false, false, false, true)},
      {0xCF, 0, mono(true, true, true, false)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell_style(c.attr, c.colours), c.want) << std::hex << int(c.attr) << " " << std::dec << c.colours;
  }
}

}  // namespace
