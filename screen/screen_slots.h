// Ten numbered screen slots, each able to hold a whole screen: the
// application saves its main screens here and puts them back quickly.
#pragma once

// Saves the whole screen into slot k (1..10), freeing what the slot held.
// k outside 1..10: error_exit(33); no memory for the copy: error_exit(34).
void screen_save_slot(int k);

// Redraws the screen saved in slot k; the slot keeps its copy.  k outside
// 1..10, or a slot that holds no screen: error_exit(33).
void screen_restore_slot(int k);
