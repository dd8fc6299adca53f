// The phrases panel of the list of matches (F6): the phrases of the phrase
// file (dictionary/phrase_file.h) that hold the headword of the entry under
// the bar, in the list's direction, with their translations, a page at a
// time over the list, and the phrases' source at the foot; Esc or RETURN
// puts the list back as it was. Without a phrase file, or a word without
// phrases, line 25 says so and the list stays.
#pragma once

// Shows the panel for list line selected_row and returns when it is closed.
void show_word_phrases();
