// The console: video memory and the keyboard stream of a PC, on a Linux
// terminal.  Video memory is 80 x 25 cells of 16 bits (character byte low,
// attribute byte high, row-major) owned here; the program writes it freely
// and the console brings the terminal up to date when the program waits for
// a key, before an outside command and at the end.  The keyboard is the DOS
// character stream: a non-blocking "is a character waiting" and a read
// without echo, extended keys as 00h followed by the scan code.
//
// A terminal window smaller than 80 x 25 shows a message saying so instead
// of the screen; a key check or read then waits until the window is large
// enough and the screen is drawn again, and keys typed meanwhile are dropped
// with a beep, since the user could not see what they would act on.
//
// Three backends share this interface: the terminal (ncursesw; real runs),
// the plain terminal (ANSI sequences alone, for a program that keeps its
// screen as a text window: platform/plain_terminal.h) and a headless console
// for tests (platform/headless.h), chosen before the console starts by
// console_use_plain_terminal(), console_use_headless() or
// DIC_CONSOLE=headless (which wins over the plain terminal).
#pragma once

#include <string>

#include <cstdint>

inline constexpr int kConsoleRows = 25;
inline constexpr int kConsoleCols = 80;
inline constexpr int kConsoleCells = kConsoleRows * kConsoleCols;

// Starts the console once (later calls do nothing): the headless one when it
// was chosen, otherwise the terminal.  Video memory starts as blanks in
// attribute 07h; the terminal is not drawn on until the first flush.  With
// no usable terminal (not a tty, a TERM that terminfo does not know or that
// cannot place the cursor) the program ends with a message and exit code 1;
// the plain terminal also draws into a file or a pipe, and refuses only a
// terminal whose TERM it cannot use.  Every other call starts the console itself
// when needed.  The terminal is handed back at exit (atexit) and on
// SIGTERM, SIGHUP, SIGQUIT and an unconnected SIGINT (platform/signals.h).
void console_start();

// Chooses the headless console; only before the console has started.
void console_use_headless();
// Chooses the plain terminal; only before the console has started.
void console_use_plain_terminal();
bool console_is_headless();

// True when the display shows colours: the terminal has colours and
// NO_COLOR is unset or empty.  Without colours cells are shown in the
// monochrome adapter's way (inverse, bright, underline, blink).
bool console_has_colours();

// The 2000 cells of video memory; valid for the whole run.
uint16_t* console_video();

// Hardware cursor at a 0-based row and column (shown at the next flush).
void console_set_cursor(int row, int col);

// The bell.
void console_beep();

// Brings the terminal up to date: only the changed cells are sent.
void console_flush();

// DOS service 0Bh: true when a character of the stream is waiting.  The
// first check answers at once; when it finds nothing the output is flushed,
// and a check that follows another empty one may wait in poll() a few
// milliseconds for input, so that callers' polling loops do not spin.
bool console_key_waiting();

// The same check for a caller busy with work of its own that looks for a
// key between its pieces (a print): it never waits and does not bring the
// screen up to date (the caller flushes when it has something to show).
bool console_key_waiting_now();

// DOS service 07h: the next stream byte, waiting for one; no echo.
unsigned char console_key_read();

// The next stream byte within milliseconds (-1: as long as it takes), the
// screen brought up to date first: kConsoleNoKey when none came,
// kConsoleInputEnd when the keyboard's input has ended (the plain terminal
// and the headless console reading standard input say so; then every
// later wait ends at once).
// The plain terminal and the headless console reading standard input also
// answer kConsoleUnknownKey for a key press the key table drops (a sequence
// it does not know, a character CP850 lacks): a key all the same for a
// program that waits for any key.
inline constexpr int kConsoleNoKey = -2;
inline constexpr int kConsoleInputEnd = -1;
inline constexpr int kConsoleUnknownKey = -3;
int console_key_within(int milliseconds);

// Tells the console that the program wrote count cells of video memory from
// index first: they are sent at the next flush even where the terminal's
// picture is unknown (after an outside command or console_write_through).
void console_mark_written(int first, int count);

// Text on standard output as it is, at the terminal's cursor, after the
// screen is brought up to date (a DOS program's printf, outside video
// memory).  What the terminal shows is unknown afterwards.
void console_write_through(const char* text);

// Ends the console and the program with exit code `code`.
[[noreturn]] void console_exit_program(int code);

// Hands the terminal back in its normal mode (for an outside command) and
// takes it again: the screen is then redrawn whole from video memory.
// Calls nest only once: a second suspend while suspended does nothing.
void console_suspend();
void console_resume();

// Flushes and hands the terminal back for good (also run at exit).
void console_end();

// A line for standard error once the terminal is given back (at the end of
// the program, when a screen message alone cannot say enough); written at
// once when no console is running.
void console_note_at_end(const std::string& line);

// The clean-up that must run when the terminal has gone away (its input
// ended), before the program ends as a hang-up ends it: the run time
// connects its own, which closes the tables. Null: none.
void console_set_lost_cleanup(void (*cleanup)());
