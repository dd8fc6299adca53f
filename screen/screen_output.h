// Screen output: texts written at a row and column in an attribute that an
// attribute string describes.  Every write goes to video memory (the
// console's 80 x 25 cells) and to screen_copy, from which areas are saved and
// restored.  Rows 1..25, columns 1..80; line 25 is the message line.
//
// Errors in the screen layer: a fault of the program's own making or of its
// own files (a screen slot out of range, a panel file missing or damaged, a
// printer position off the page) ends the program through error_exit with
// a number of runtime/error_numbers.h.  A fault from outside that the user
// can mend (a printer destination that fails) is an answer instead: the
// print job's calls return false and the reason is shown on line 25, and
// the program goes on.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenCols;

// Cell = attribute * 256 + character, row-major.  0000h everywhere at start.
extern uint16_t screen_copy[kScreenCells];
extern int cursor_row;  // last position given to cursor_set (1-based)
extern int cursor_col;

void say_at(ConstCountedString text, int row, int col, ConstCountedString attr);
void screen_clear();                 // blanks in 07h, screen_copy = 0720h
void cursor_set(int row, int col);
void beep();

// Line 25, blank-filled to 80 columns.  Both texts NUL-terminated.
void message_line(const char* text, const char* attr_letters);
// buffer is a counted string ending in the marker "#"; shown in the error
// attribute (CFh colour, F0h monochrome).
void error_line(ConstCountedString buffer);

Byte attribute_mono(ConstCountedString attr);
Byte attribute_colour(ConstCountedString attr);
Byte char_upper(Byte c);
