// Keyboard input: key_read turns the keyboard stream into key events without
// ever waiting.  F1 (help) and Ctrl-E (outside command) are hot keys that act
// wherever a key is read and never reach the caller.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"

// A key event is a 3-byte scratch buffer read by position:
//   [0] kind: 0 no key, 1 character, 2 special key
//   [1] kind 1: the CP850 character; kind 2: 0
//   [2] kind 2: the key code (3..36)
using KeyEvent = Byte*;

inline constexpr int kKeyNone = 0;
inline constexpr int kKeyChar = 1;
inline constexpr int kKeySpecial = 2;

// Key codes (key number = key code - 1).
enum KeyCode : int {
  kCodeEsc = 3, kCodeReturn = 4, kCodeLeft = 5, kCodeRight = 6, kCodeDown = 7,
  kCodeUp = 8, kCodeEnd = 9, kCodeHome = 10, kCodePgUp = 11, kCodePgDn = 12,
  kCodeIns = 13, kCodeDel = 14, kCodeTab = 15, kCodeF1 = 16, kCodeF2 = 17,
  kCodeF3 = 18, kCodeF4 = 19, kCodeF8 = 23, kCodeShiftF1 = 24, kCodeShiftF8 = 31, kCodeCtrlC = 32,
  kCodeF9 = 33, kCodeBackspace = 34, kCodeShiftF9 = 35, kCodeShiftF10 = 36,
};

// The key number of a key code, as field_read's list of exit keys takes it.
constexpr int key_number(KeyCode code) { return code - 1; }

// The key names, indexed by key number.
#include "screen/key_names.h"

KeyEvent key_read();
// key_read for a loop busy with work of its own that looks for a key
// between its pieces (a print): the look never waits, and the screen is
// brought up to date only by the caller (console_flush).  key_read, asked
// again and again with nothing else done in between, waits a little each
// time so that a loop that only asks does not spin.
KeyEvent key_read_now();

// A message answered by a key pressed after it appeared: the keys typed
// ahead are discarded before the message is drawn, then key_wait_any waits.
// Discarding after the drawing would also drop a key pressed in the moment
// between the message reaching the terminal and the discard.
void key_discard_typed_ahead();
void key_wait_any();

// 1 while a help panel or the outside-command prompt is on the screen.
extern int16_t popup_busy;
