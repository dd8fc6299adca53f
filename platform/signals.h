// The signals that reach a terminal program.  SIGTERM, SIGHUP and SIGQUIT
// hand the terminal back and end the program as the signal would.  Ctrl-C
// arrives as SIGINT: unconnected it does the same; once the user-break
// handler of the run time is connected the signal only sets a flag, which
// the program reads at its next key read (never running code inside the
// signal handler).
#pragma once

// Installs the handlers (once; the console does this when it starts).
void signals_install();

// Connects (true) or disconnects (false) the user break: while connected
// SIGINT only sets the break flag.
void break_connect(bool connected);
bool break_connected();

// True when Ctrl-C came since the last call; clears the flag.
bool break_take();

// How the console hands the terminal back from inside a signal handler:
// only async-signal-safe work (write, tcsetattr).  Null: nothing to restore.
// Result: the one set before, for a caller that puts it back.
void (*signals_set_terminal_restore(void (*restore)()))();
