// The list's key that keeps the entry under the bar among the user's saved
// words (dictionary/word_history.h): the word as it was typed in the word
// field, and the headword it reached as the list shows it.
#pragma once

#include "app/library.h"

// Saves the entry of list line `line` (1..10).  The text for line 25 (CP850)
// that tells what was saved, or that it could not be.
CountedString save_list_entry(int line);
