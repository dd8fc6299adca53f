// The forms panel of the list of matches (F3): the inflection of the entry
// under the bar and of its translation, side by side, from the generators
// of dictionary/word_forms.h, a page at a time over the list; Esc or RETURN
// puts the list back as it was.
#pragma once

// Shows the panel for list line selected_row and returns when it is closed.
void show_word_forms();
