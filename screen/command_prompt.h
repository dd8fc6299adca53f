// The outside-command prompt: Ctrl-E, wherever a key is read, opens a framed
// prompt on rows 21..23 in which the user types a command line; RETURN runs
// it through the command interpreter with the terminal handed back, shows a
// closing message on line 25 under the command's output, waits for a key
// and brings the program's screen back exactly.  The prompt stays open for
// further commands until Esc or End, and then the screen and the cursor are
// as they were before Ctrl-E.  Not while help is showing (popup_busy).
#pragma once

#include "screen/hotkeys.h"  // external_command()
