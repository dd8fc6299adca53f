// Flashcards of the saved words or of the history, as a text file that the
// flashcard program's text import takes as it stands: its header lines
// (#separator:tab, #html:true, #notetype:Basic, #deck:Dic, #columns:, and
// #tags column:) and then one note a line, UTF-8, three fields:
//   Front  the word as met;
//   Back   the translations of the entry it reached, one a line, and for
//          an inflected form a last line "LEMMA: reading";
//   Tags   "dic" and the direction (spa-ast or ast-spa).
// Fields are HTML (& < > as entities, lines split by <br>); a field that
// holds a tab, a quote or a line end is put in quotes, its quotes doubled.
#pragma once

#include <string>
#include <vector>

#include "tools/dicmd/word_answers.h"

// The file's text for these answers (those that found nothing left out).
std::string anki_text(const std::vector<WordAnswer>& answers);

// One field as the file writes it.
std::string anki_field(const std::string& html);

// Text made safe as HTML: & < > as entities.
std::string anki_html(const std::string& text);
