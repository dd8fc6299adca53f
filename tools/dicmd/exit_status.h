// The exit codes of dicmd, one table for the program and the list that
// its --help prints.  The manual page (data/dic.1, EXIT STATUS) writes the
// same codes out with those of the start command dic, and is kept in step
// with this table by hand.
#pragma once

inline constexpr int kExitFound = 0;      // done; for look: something was found
inline constexpr int kExitNothing = 1;    // look: nothing found
inline constexpr int kExitUsage = 2;      // bad command line or unreadable input text
inline constexpr int kExitBusy = 3;       // another program holds or keeps changing the dictionary
inline constexpr int kExitDamaged = 4;    // the dictionary files are damaged
inline constexpr int kExitFailed = 5;     // any other failure (a file that cannot be read or written)

struct ExitStatusText {
  int code;
  const char* meaning;
};

inline constexpr ExitStatusText kExitStatusTexts[] = {
    {kExitFound, "done (look: at least one entry found; check: the dictionary is sound)"},
    {kExitNothing, "look, forms: nothing found"},
    {kExitUsage, "usage: a bad option, argument or input text (import: a line not stored)"},
    {kExitBusy, "the dictionary is busy: held by another program (writing commands), or "
                "being changed the whole time a reading command tried"},
    {kExitDamaged, "the dictionary is damaged (check, or a reading command that met the damage)"},
    {kExitFailed, "any other failure: a file that cannot be read, written or found"},
};
