// Printer output: a positional model of the printer page.  The application
// asks for a text at a line and column with an attribute string; this module
// turns that into carriage returns, line feeds, blanks and Epson-style
// attribute sequences on the printer stream (platform/printer_port.h).
// There is no form feed: a page is counted in lines and a new page is reached
// by line feeds alone.  (A spooler that wants text pages gets a form feed
// where the page model begins a new page: platform/printer_port.h.)
//
// A print is one job: print_job_start opens the destination, print_job_end
// closes it.  A destination that fails is named on line 25 with the reason,
// the program waits for a key and goes on with the screen as it was.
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
// page length is set); the print column returns to 1.  A line feed that
// brings the print line to 1 (past the page length, or after
// print_set_line(0)) ends a page.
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

// Opens the printer destination for one print.  When it cannot be opened:
// the message of print_job_end, and false (nothing should be printed).
bool print_job_start();
// False once the destination of this print has failed: what is printed
// from then on is lost, so the caller may stop.
bool print_job_ok();
// Ends the print: the destination is closed (a command sees the end of its
// input, is waited for and its exit status looked at).  When the print did
// not reach it whole, line 25 names the destination and tells why (for a
// command, with the first line of its error output), a key is awaited and
// line 25 is put back as it was.  True when the print arrived whole.
bool print_job_end();
// Where the latest print went, as a scratch string in CP850 for the screen:
// a file by its full path, a device or a "|command" as named.
CountedString print_job_place();
// True when the latest print went to a file rather than to a device or a
// command.
bool print_job_to_file();
