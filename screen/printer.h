// Printer output: a positional model of the printer page.  The application
// asks for a text at a line and column with an attribute string; this module
// turns that into carriage returns, line feeds, blanks and Epson-style
// attribute sequences on the printer stream (platform/printer_port.h).
// There is no form feed: a page is counted in lines and a new page is reached
// by line feeds alone.
//
// Page length and line cross this interface as doubles and are truncated
// toward zero to 16-bit integers; print_at takes its line and column as
// integers.
#pragma once

#include "runtime/counted_string.h"

// Lines per page (66 at start; 0 means no paging) and the line (1-based) the
// print head stands on (1 at start).
double print_page_length();
double print_line();
// Set them; no output and no check.
void print_set_page_length(double n);
void print_set_line(double n);

// One byte to the printer stream (buffered).
void print_char(Byte c);
// CR LF; the print line grows by one (back to 1 past the page length when a
// page length is set); the print column returns to 1.
void print_newline();
// The characters of s, as they are.
void print_string(ConstCountedString s);
// Switches the printer attributes so that exactly those whose letters attr
// holds are on (C condensed, E expanded, D double-strike, B emphasized,
// 1 superscript, 2 subscript, S underline; any case).  Only changes are sent:
// an empty attr switches everything off.
void print_attributes(ConstCountedString attr);
// Prints text at (line, col) in the attributes of attr.  Feeds lines up to
// line (a line above the current one is reached on the next page), fills
// with blanks printed with every attribute off, then prints.  A col left of
// the print column prints at the print column.  line or col below 1, or line
// beyond a set page length: error_exit(11).  Without paging (page length 0)
// a line above the current one takes a single line feed and then counts as
// that line, rather than feeding until the 16-bit line counter wraps.
void print_at(ConstCountedString text, int line, int col, ConstCountedString attr);
