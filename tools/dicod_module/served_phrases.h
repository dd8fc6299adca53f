// What the phrase databases of the DICT server (spa-ast-phrases,
// ast-spa-phrases) answer, from the phrase file of the dictionary
// directory (dictionary/phrase_file.h), read once a connection:
//
//   DEFINE text        the phrases whose headword is the text, accents and
//                      case aside; when none is, those that hold it as a
//                      word (DEFINE lindo: de lo lindo)
//   MATCH strategy     exact    the headword is the text (accents and case
//                               aside)
//                      prefix   the headword begins with it
//                      any other of the module's (tiers, folded, form,
//                               near): exact, then the phrases that hold
//                               the text as a word
//                      and the server's strategies that test each headword
//
// SHOW INFO says the phrases' own source and licence.
#pragma once

#include <string>
#include <vector>

#include "dictionary/phrase_file.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/entry_walk.h"
#include "tools/dicod_module/served_answers.h"

// The phrase file of directory home, read at the first call of a process
// and kept; false with *problem (one line) when it is missing or refused.
const PhraseBook* served_phrase_book(const std::string& home, std::string* problem);

// The headword groups of a direction that a MATCH of strategy lists, or a
// DEFINE (define true) defines, for a text in UTF-8.
std::vector<HeadwordGroup> served_phrase_groups(const PhraseBook& book, const Direction& direction,
                                                const std::string& text, ServedStrategy strategy, bool define);

// Every headword of a direction, for the server's own strategies.
std::vector<std::string> served_phrase_headwords(const PhraseBook& book, const Direction& direction);
