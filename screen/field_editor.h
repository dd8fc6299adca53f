// The field editor: edits one string variable in place on one screen row,
// inside a window of fixed width that scrolls horizontally over a longer
// value.  Always overtype; Ins opens a blank at the cursor, Del closes one.
// Editing ends on a special key, reported as its key number (key code - 1,
// screen/keyboard.h).  There is no undo: the variable holds every edit, also
// when the edit ends with Esc.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"

// Set by field_read: the 1-based place, in its key list, of the key that
// ended the edit.
extern double choice_number;

// Edits var (a variable of at least max_len + 1 bytes) in a window of width
// columns at (row, col) in the attribute string attr, up to max_len
// characters (above 255 counts as 255; a longer value is cut to max_len
// first).  The window is at most max_len wide and ends by column 80; width 0
// is an invisible field that only collects keys.  On return *key_out holds
// the number of the key that ended the edit and the window shows the value
// from its first character; the cursor stays where it was.
void field_edit(CountedString var, int16_t* key_out, int row, int col, ConstCountedString attr,
                int width, int max_len);

// The next field_read opens its value to be mended, as editors open a
// selected text: the cursor stands after the value, and a character typed
// first replaces the whole value; a special key first (Backspace, Del, Ins,
// the arrows) edits the value instead.  It holds for the first edit of
// that field_read only.
void field_mend_next();

// field_edit until one of the listed key numbers ends the edit; the list
// (ints) is closed by a negative number.  Other keys beep and editing goes
// on from position 1 with the value as it stands.  Sets choice_number.
// Note the order: max_len before width.
void field_read(CountedString var, int row, int col, ConstCountedString attr, int max_len, int width,
                ...);
