// The answers of the look-up (dictionary/lookup.h) in the list of matches,
// when they are more than the entries that begin with the typed word: the
// entries of the word folded or of its lemmas before them, or near
// spellings where nothing begins with it.  The list keeps its screen and
// keys; its pages are cut from the held answers instead of from the index,
// and line 25 says how the first answers were found.  While no answers are
// held the list is the plain one, drawn from the index as always.
#pragma once

#include "dictionary/lookup.h"

// What a look-up of direction + search_word found.
enum class LookupOutcome {
  kNothing,    // no entry at all: the word may be added
  kPlainList,  // the entries that begin with the word, nothing else
  kAnswers,    // more: the answers are held for the list
};
LookupOutcome answer_list_look_up();

// The word as it was typed in the word field (CP850, whole, its initial as
// typed) that the look-ups of search_word give the analyser: árboles, where
// search_word holds ARBOLES.  Kept while search_word is that word.
void answer_list_typed(const std::string& cp850);
// That word, "" when none was given.
const std::string& answer_list_typed_word();

// True while answers are held (from answer_list_look_up to answer_list_clear).
bool answer_list_active();
// True when the held answers are near spellings only.
bool answer_list_near_only();
void answer_list_clear();
// Looks the word up again (after a deletion); the answers may be gone.
void answer_list_refresh();

// page_forward and page_back over the held answers (same variables, same
// screen).
void answer_list_page_forward();
void answer_list_page_back();

// Line 25 of the list: how the first answer was found, and for near
// spellings the key that adds the typed word; the key's line in the list's
// help box.
void answer_list_note();

// The entry value under line n of the current page of either list.
const LookupAnswer* answer_list_row(int line);
