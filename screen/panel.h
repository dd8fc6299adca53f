// Panels from the panel file: fixed screen texts stored as rectangles of
// positioned, coloured lines (layout in screen/panel_format.h).  A panel is
// either drawn as part of a screen and left there (panel_display), or shown
// as help over the screen and taken away again (panel_show, used by F1).
//
// A damaged panel file never ends the program and is never read outside its
// first 64 KB: a panel whose index entry or header lies past the end is not
// there; its rectangle is cut to the screen (none left: the panel is not
// drawn); a line record running past the end or longer than 80 characters
// ends the panel's lines; a line that starts off the screen is skipped and
// one that would run past the last cell is cut there; a help chain that names
// a panel that cannot be drawn ends there (its prompt then offers only Esc).
// A chain that comes back round is a ring the user pages through until Esc.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"
#include "screen/saved_area.h"

// Opens the panel file once for the whole run: name itself, else each
// element of PATH (":"-separated) joined with "/" to the name.  Opened
// already, not found, or a name holding "/", "\" or ":" that is not found
// as given: error_exit(46).  PATH elements too long for the room kept for a
// file name are skipped.
void panel_file_open(ConstCountedString name);

// True once panel_file_open succeeded.
bool panel_file_is_open();

// Tests: closes the panel file so that another one can be opened.  The run
// time itself keeps the file open for the whole run.
void panel_file_close();

// Draws panel n and leaves it on the screen; the panel drawn by the previous
// call is forgotten (not restored).  1 if drawn.  File not open:
// error_exit(46).
int16_t panel_display(int n);

// Shows panel n (and, unless no_wait, its chain) with its rectangle saved in
// area, shifted by the offsets.  With no_wait 1 the panel stays on the screen
// and area keeps the cells it covered; otherwise each panel waits on line 25
// for RETURN (next panel), Esc or End (the end), and is taken off the screen
// again.  1 if at least one panel was drawn; 0 also when memory is short.
int16_t panel_show(int n, SavedArea* area, int row_offset, int col_offset, int no_wait);

// Copies length bytes of the panel file from offset into destination
// through the read cache.  Result: how many of them the file holds; the rest
// of destination is zero.
int panel_read(uint32_t offset, int length, Byte* destination);
