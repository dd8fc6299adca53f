// The wait for a dictionary that another program has open: the dictionary's
// tables are opened exclusively, so a second zelbra on the same directory
// waits for the first to close it. While it waits, line 25 says so and Esc
// leaves; when the dictionary comes free the line is put back as it was and
// the program goes on where it was (at start-up, or in a compaction whose
// re-opening another program got in before).
#pragma once

// Exit code of a program left with Esc while it waited, as the launcher's:
// no error number, so that nobody takes the user's choice for damaged files
// (14, "a table's file cannot be opened", is one of those).
inline constexpr int kExitLeftWhileWaiting = 1;

// Connects the wait to the engine's lock waits; from then on every wait for
// a lock that another program keeps shows the message.
void dictionary_wait_connect();
