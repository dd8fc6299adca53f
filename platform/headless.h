// The headless console: the console of platform/console.h without a
// terminal, for unit and flow tests.  Keys come from a script, the cells and
// the cursor are read back, beeps and hand-overs to outside commands are
// counted.
//
// Two ways to give keys (DOS stream bytes: "\x00\x48" is cursor up):
//   headless_type_ahead(bytes): put into the stream now, as keys pressed
//     before the program looks (error_exit discards such type-ahead).
//   headless_type_when_waiting(bytes): handed over one key at a time (one
//     byte, or 00h and its scan code) when the program waits: at the second
//     key check in a row that finds the stream empty.  This is how a user
//     answers a prompt.
// When both are used up and the program waits (again the second empty check
// in a row, and every one after it), the idle hook runs if there is one; it
// may look at the screen and give keys.  After the idle limit of empty
// checks in a row the process ends with exit code 124 and a message on
// stderr, so that a test waiting for a key that never comes fails instead
// of hanging.  Any headless_ call made before the console has started
// chooses the headless console.
//
// Environment (for programs run as subprocesses in tests):
//   DIC_CONSOLE=headless        choose this console
//   DIC_HEADLESS_KEYS=text      keys typed when waiting; C escapes \r \t \e
//                               \\ \xHH (\x00\x3b is F1)
//   DIC_HEADLESS_DUMP=path      at exit, the 25 rows as UTF-8 text lines
//   DIC_HEADLESS_COLOURS=0      report a terminal without colours
//   DIC_HEADLESS_INPUT=stdin    keys are the terminal bytes of standard
//                               input, through the key decoder, one key
//                               press per key wait; at its end every key
//                               wait ends at once (kConsoleInputEnd)
//   DIC_HEADLESS_SNAPSHOTS=path a snapshot of the screen appended at every
//                               key wait without a time limit, before
//                               every outside command and at the exit of
//                               console_exit_program:
//     "=== <event>\n"            event: "key", "run" or "exit <code>"
//     "cursor <row> <column>\n"  1-based
//     "beeps <n>\n"              bells since the previous snapshot
//     25 lines of the 80 CP850 bytes of each row
//     25 lines of 160 hex digits, the attribute byte of each cell
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

void headless_type_ahead(std::string_view dos_bytes);
void headless_type_when_waiting(std::string_view dos_bytes);
// Terminal bytes (escape sequences, UTF-8) through the key decoder, as one
// burst followed by the Esc delay; the result is type-ahead.
void headless_type_terminal(std::string_view terminal_bytes);

// Runs whenever the program waits for a key once the scripts are used up;
// it may give more keys.  An empty function removes it.
void headless_on_idle(std::function<void()> hook);
// Empty key checks in a row before the process ends (0: never).  Default
// 100000.
void headless_set_idle_limit(long checks);

// What console_has_colours() reports (default true).
void headless_set_colours(bool colours);

// Cell of video memory at a 1-based row and column.
uint16_t headless_cell(int row, int col);
// Row 1..25 as UTF-8 text (the glyphs the terminal would show).
std::string headless_row_text(int row);
// The whole screen, 25 lines joined by "\n".
std::string headless_screen_text();
// Cursor as last set, 1-based.
int headless_cursor_row();
int headless_cursor_col();

int headless_beeps();          // bells rung since start or reset
int headless_suspends();       // console_suspend calls that handed over
bool headless_suspended();     // between suspend and resume
long headless_flushes();       // console_flush calls

// Back to the start state: blank video memory in 07h, cursor at 1,1,
// scripts, hook and counters cleared, colours on, idle limit default.
void headless_reset();
