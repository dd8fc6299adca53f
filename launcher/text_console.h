// The launcher's text window on the console's 80 x 25 screen of CP850 cells
// with attributes: a rectangular window that receives text at a cursor given
// in window coordinates, the current attribute, formatted output, the bell
// and a key read without echo.
//
// Text written into the window: a line feed moves to column 1 of the next
// window row, a carriage return to column 1, BEL beeps; a character written in
// the last column leaves the cursor just past it, and the next character (not
// a line feed) starts the next row; below the last row the window scrolls up
// one row, the new row blank in the current attribute.
//
// The screen is the console's video memory (platform/console.h), shown on
// the terminal by the console's plain terminal (platform/plain_terminal.h):
// only cells written since the last key wait are sent. In a terminal
// smaller than 80 x 25, a key wait or an outside program waits, with a
// message saying so, until the window is large enough; a window made too
// small during a key wait is waited for in the same way. Keys typed while
// the message shows are dropped with a beep, and the whole screen is then
// drawn again (what an outside program or text_console_stdout wrote is not
// part of it). Tests run it on the headless console (platform/headless.h:
// DIC_CONSOLE=headless with DIC_HEADLESS_INPUT=stdin and
// DIC_HEADLESS_SNAPSHOTS), which takes a snapshot at every key wait, before
// every outside program and at the exit.
#pragma once

#include <cstdint>

// Starts the console (the plain terminal unless the headless one was
// chosen) and clears the whole screen in attribute 07h; the window becomes
// the whole screen, the cursor (1, 1), the attribute 07h.
void text_console_start();

// Makes (left, top)-(right, bottom), 1-based screen coordinates, the window;
// the cursor goes to its (1, 1). A rectangle outside the screen is ignored.
void text_console_window(int left, int top, int right, int bottom);

// Cursor to (column, row) of the window; a position outside it is ignored.
void text_console_cursor(int column, int row);

// Attribute of the following text.
void text_console_attribute(std::uint8_t attribute);

// Writes CP850 text into the window at the cursor, as described above.
void text_console_write(const char* text);

// printf-style formatted text written with text_console_write.
void text_console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows the screen and waits for one key, read without echo. Result: its
// first byte in the DOS stream (00h for an extended key and for one the key
// table does not know), or -1 at the end of input.
int text_console_read_key();

// Shows the screen and waits at most `milliseconds` for a key press, read
// without echo: the key as platform/key_poll.h gives it (Esc alone told from
// the other keys that begin with its byte), kKeyPollNone when none came,
// kKeyPollEnd at the end of input. Takes no snapshot.
int text_console_key_within(int milliseconds);

// Text on standard output, as a DOS program's printf: it appears at the
// cursor, outside the window's rules.
void text_console_stdout(const char* text);

// Around an outside program: shows the screen, puts the cursor at the
// console's cursor and gives the keyboard back; afterwards takes it again.
// What the program wrote stays on the terminal until written over.
void text_console_before_outside();
void text_console_after_outside();

// Shows the screen, gives the terminal back and ends the program.
[[noreturn]] void console_exit(int code);

// The cell of the screen at (row, column), 1-based: character and attribute.
std::uint8_t text_console_character_at(int row, int column);
std::uint8_t text_console_attribute_at(int row, int column);
