// The plain terminal: the console drawn with ANSI sequences alone (cursor
// moves, colours, CP850 bytes shown as their Unicode characters in UTF-8),
// for a program that owns its screen as a text window and does not need the
// screen library (the launcher). Chosen with console_use_plain_terminal()
// (platform/console.h) before the console starts.
//
// While the console runs, the terminal shows the alternate screen and the
// keyboard is taken without echo (when standard input is a terminal); every
// way out (console_end, exit, SIGTERM, SIGHUP, SIGINT, SIGQUIT) gives the
// terminal back as it was. Standard output may be a file or a pipe: the
// screen is then written there the same way, without the size checks.
//
// It sends only the cells written since the last flush (console_mark_written)
// that differ from what the terminal shows. An outside command or text sent
// past the screen (console_write_through) may change any cell behind its
// back: a cell written after that is sent again whatever it held, a cell left
// alone keeps what the terminal shows. On resume nothing is redrawn.
//
// The ANSI writing itself is shared with the key wait of an outside command
// (platform/shell_command.h), which draws one row on the handed-back terminal.
#pragma once

#include <cstdint>
#include <string>

// Appends the sequence that moves the cursor to a 1-based row and column.
void ansi_move(std::string& out, int row, int column);

// Appends the sequence that selects a DOS attribute byte for the following
// characters: the colours of the attribute, or, when the display shows none
// (colours_wanted(), platform/terminal_style.h), the monochrome adapter's
// look of cell_style().
void ansi_attribute(std::string& out, std::uint8_t attribute);

// Appends one cell: the CP850 byte's glyph in UTF-8 (a blank where the
// attribute shows nothing).
void ansi_cell(std::string& out, std::uint8_t cp850, std::uint8_t attribute);

// Writes all of out to standard output and empties it.
void ansi_send(std::string& out);
