// Key presses on standard input for a program that waits for something and
// lets the user leave with Esc meanwhile: a key press waited for a bounded
// time, and, for a command-line program on a terminal in its normal mode,
// the keyboard taken without echo and line editing for the wait and given
// back after it (also when a signal ends the program during the wait).
#pragma once

inline constexpr int kKeyPollNone = -2;      // no key within the time
inline constexpr int kKeyPollEnd = -1;       // end of input
inline constexpr int kKeyPollEscape = 0x1B;  // Esc alone
inline constexpr int kKeyPollOther = 0x100;  // an escape sequence (a cursor or function key) or a multi-byte character

// One key press within `milliseconds`: Esc alone is told from the escape
// sequences that begin with the same byte by the Esc delay (kEscDelayMs), and the
// whole of a sequence or of a UTF-8 character is read with its first byte.
// Result: the byte of a one-byte key, or one of the constants above.
int key_poll_within(int milliseconds);

// Takes the keyboard of a terminal on standard input: no echo, keys one at a
// time. False, with nothing changed, when standard input is no terminal.
bool key_poll_start();

// Gives the keyboard back as key_poll_start found it (harmless without it),
// and the signal handlers' terminal hand-back that was connected before.
void key_poll_stop();

// Gives the keyboard back from inside a signal handler (async-signal-safe),
// for a terminal handler that restores more than the keyboard.
void key_poll_restore_from_signal();
