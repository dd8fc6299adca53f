// The first answer of the look-up for many words at once, in one read of
// the dictionary: the headword each word reaches through the tiers of
// dicmd look (dictionary/lookup.h), with its translations.  The history,
// the saved list, the flashcards and dicmd read take their answers here.
#pragma once

#include <string>
#include <vector>

#include "dictionary/lookup.h"
#include "dictionary/word_history.h"

struct WordQuestion {
  char direction = kDirectionCastilian;
  std::string typed;  // UTF-8, as the user wrote it
};

struct WordAnswer {
  WordRecord record;                      // direction, typed, headword (shown), lemma, reading
  MatchKind match = MatchKind::kExact;    // how the headword was reached, when found
  std::vector<std::string> translations;  // UTF-8 as shown, of the headword reached
};

// The answers, one for each question in order.  A word that is no UTF-8
// text, or holds nothing the dictionary stores, finds nothing.  with_near:
// near spellings answer too where nothing else does.  A dictionary that
// cannot be read ends the command as dicmd look does (fatal_report.h).
std::vector<WordAnswer> answer_words(const std::vector<WordQuestion>& questions, bool with_near, long wait_seconds);

// The history's record of a look-up: the headword the first answer reached,
// with the lemma and reading of a form.
WordRecord record_of_lookup(char direction, const std::string& typed, const std::vector<LookupAnswer>& answers);

// Adds look-ups to the history; one line on stderr when it cannot be kept.
void keep_in_history(const std::vector<WordRecord>& records);
