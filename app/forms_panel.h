// The forms panel of the list of matches (F5): the inflection of the entry
// under the bar and of its translation, side by side, from the generators
// of dictionary/word_forms.h, a page at a time over the list; Esc or RETURN
// puts the list back as it was.
#pragma once

#include <string>

// Shows the panel for list line selected_row and returns when it is closed.
void show_word_forms();

// A reading's tags ("<vblex><pii><p1><pl>") in the panel's short Asturian
// names ("pret. imperf. 1\xC2\xAA pl."), UTF-8.
std::string reading_short_label(const std::string& tags);
