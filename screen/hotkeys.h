// The two hot keys that key_read serves: F1 shows the help panel of the
// moment, Ctrl-E opens the outside-command prompt.
#pragma once

// F1: when the panel file is open and no pop-up is showing, shows the
// current help panel and its chain, waits for the user, puts the screen back
// and returns true (key_read then reports no key).  Otherwise returns false
// and key_read reports F1 as key code 16.
bool help_hotkey();

// Ctrl-E: the framed command prompt; returns when it is closed.
void external_command();

// Called by key_read before it looks at the keyboard: when Ctrl-C was
// pressed and the user-break handler is connected, the handler runs here,
// never inside the signal handler.  The first call connects the handler
// (screen/user_break.h).
void user_break_poll();
