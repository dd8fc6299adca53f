// A plain terminal for the launcher: the screen drawn with ANSI sequences
// (cursor moves, colours, CP850 bytes shown as their Unicode characters in
// UTF-8) and the keyboard read one key at a time without echo. It keeps no
// picture of the screen; its user sends only what changed.
//
// While started, the terminal shows the alternate screen and the keyboard is
// in non-canonical no-echo mode (when standard input is a terminal); every way
// out (plain_terminal_stop, exit, SIGTERM, SIGHUP, SIGINT, SIGQUIT) gives the
// terminal back as it was. Output is buffered until plain_terminal_flush.
#pragma once

#include <cstdint>

// Takes the terminal: alternate screen, cleared in attribute 07h, keyboard
// without echo. Safe to call once; plain_terminal_stop undoes it. A
// terminal on standard output whose type (TERM) terminfo does not know or
// that cannot address the cursor ends the program first, with a message
// and exit code 1 (platform/terminal_type.h).
void plain_terminal_start();

// Flushes and gives the terminal back (keyboard mode, normal screen).
// Harmless when not started.
void plain_terminal_stop();

// Around an outside program: suspend flushes and puts the keyboard back in
// normal mode, leaving the screen and the cursor as they are; resume takes
// the keyboard again.
void plain_terminal_suspend();
void plain_terminal_resume();

// Cursor to a 1-based screen position.
void plain_terminal_move(int row, int column);

// Selects a DOS attribute byte (bits 0-2 foreground, 3 bright, 4-6
// background, 7 blink) for the following characters. With NO_COLOR set and
// not empty, colours are left out: bright shows as bold, a non-black
// background as reverse video.
void plain_terminal_attribute(std::uint8_t attribute);

// Shows one CP850 byte at the cursor (which moves one column right).
void plain_terminal_put(std::uint8_t cp850);

// Sends the bell.
void plain_terminal_beep();

// Sends text as it is (bytes to standard output, after what is buffered).
void plain_terminal_write(const char* text);

// Sends what is buffered to the terminal.
void plain_terminal_flush();

// Waits while the terminal on standard output is smaller than rows x
// columns, showing a message that says so (redrawn when the size changes)
// and looking at the size again every fifth of a second. Keys typed
// meanwhile are dropped with a beep: the user cannot see what they would act
// on. A size that cannot be told (a file or a pipe) counts as large enough.
// Result: true when it waited, the screen having been cleared for the
// message.
bool plain_terminal_wait_for_size(int rows, int columns);

// What plain_terminal_read_key gives when the window became too small.
inline constexpr int kPlainTerminalTooSmall = -2;

// Waits for one key and returns its first byte; the rest of an escape
// sequence or of a UTF-8 character is read with it, so that one key press is
// one key. While it waits the size is looked at every fifth of a second:
// when the terminal becomes smaller than rows x columns (0, 0: never) it
// returns kPlainTerminalTooSmall and reads nothing; whatever the terminal
// showed outside its new size may be lost, so the caller waits for the size
// (plain_terminal_wait_for_size) and draws the whole screen again. Result:
// -1 at the end of input.
int plain_terminal_read_key(int rows, int columns);

