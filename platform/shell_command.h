// The command interpreter on Linux: a command line typed at the program's
// outside-command prompt runs as the C library's system() runs it, through
// /bin/sh -c, with the program's standard streams and working directory.
// The console hands the terminal back first (console_suspend); while it is
// handed back, the two shell_screen_ calls give the command a clear screen
// and leave its output standing under the program's closing message.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs command_line (CP850; given to the interpreter as UTF-8, cut at a NUL)
// through /bin/sh -c and waits for it; meanwhile the program ignores SIGINT
// and SIGQUIT (they reach the command), as system() does, and the command
// gets the usual SIGPIPE.  True when the interpreter started, whatever
// the command's own exit status; false when it could not be started.
bool shell_command_run(const unsigned char* command_line, std::size_t length);

// On the handed-back terminal: clears it and puts the cursor at the top
// left, where the command's output begins.
void shell_screen_clear();

// On the handed-back terminal: shows the 80 cells (character byte low,
// attribute byte high) on row 25, leaving the command's output above it, and
// waits for one key press, which is consumed whole (an escape sequence or a
// UTF-8 character with it).
void shell_screen_pause(const std::uint16_t* cells);
