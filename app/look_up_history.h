// The user's history of look-ups (dictionary/word_history.h) as the
// dictionary program keeps it: each word looked up, with the headword it
// reached.  A history that cannot be written never stops the program: the
// look-up answered all the same.
#pragma once

#include <string>

#include "dictionary/lookup.h"

// Keeps the look-up of typed (CP850, as typed in the word field) in
// direction 'E' or 'I', that reached headword (CP850 as stored, "" when
// nothing was found); lemma and reading of a form as the look-up gives
// them.
void keep_look_up(char direction, const std::string& typed, const std::string& headword,
                  const std::string& lemma = "", const std::string& reading = "");
