// The user's history of look-ups (dictionary/word_history.h) as a list over
// the main screen: ten to a page on rows 11 to 20, newest first, each line
// the word as it was typed, the headword it reached and the language it was
// looked up in.  The arrows move the bar, PgDn/PgUp and Home page, Esc goes
// back, and RETURN takes the line's word to be looked up again.
#pragma once

#include "dictionary/word_history.h"

// Shows the list until Esc or RETURN and puts the main screen's cells back;
// true with the record of the line RETURN chose in *chosen.  An empty or
// unreadable history shows no list: false, with line 25 telling why.
bool history_list_choose(WordRecord* chosen);
