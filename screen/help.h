// Context help: F1, wherever a key is read, shows the help panel that the
// application chose last and its chain of next panels, then puts the screen
// back exactly (help_hotkey in screen/hotkeys.h).
#pragma once

// n becomes the panel F1 shows.
void help_set_panel(int n);

// Shows text (CP850, NUL-terminated) on line 25 from column 1, blank-filled
// to 80 columns, in B5h on colour and F0h on monochrome.
void help_prompt_line(const char* text);
