// Whether the terminal type named by TERM can show a full screen: both
// programs refuse, before they draw anything, a type that terminfo does not
// know or that cannot put the cursor at a row and column (TERM=dumb and its
// kin), rather than run on a screen nobody can see.
#pragma once

// Looks TERM up in terminfo for the terminal on standard output.  Result:
// null when the type can be used, otherwise why not (Castilian, for the
// message of terminal_refuse).
const char* terminal_type_problem();

// Ends the program with "No se puede usar el terminal: <why>." on stderr
// and exit code 1.
[[noreturn]] void terminal_refuse(const char* why);
