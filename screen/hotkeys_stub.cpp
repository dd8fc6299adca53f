// Placeholders until help and the command prompt exist: F1 behaves as with
// no panel file open, Ctrl-E does nothing.
#include "screen/hotkeys.h"

bool help_hotkey() { return false; }
void external_command() {}
void user_break_poll() {}
