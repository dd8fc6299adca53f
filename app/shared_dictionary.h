// The dictionary in a shared directory (dictionary/dictionary_sharing.h): other
// programs add and delete entries between any two operations of this one.
// Each action of the user (a look-up with its list page, the pair added,
// an entry deleted with its mirror, a page of the list or the listing) runs
// under one table lock, so that what it reads stays as it read it; the lock
// is never held while the program waits for a key.  In an exclusive
// directory the hold costs nothing and changes nothing.
#pragma once

#include "app/variables.h"

// True when the dictionary is opened shared.
inline bool dictionary_is_shared() { return vars.dictionary.shared != 0; }

// Takes (nested) the table lock of the dictionary, opening it again first
// when it is closed; a no-op in an exclusive directory.
void dictionary_hold();
void dictionary_release();

// The hold for the length of a scope.
class DictionaryHold {
 public:
  DictionaryHold() { dictionary_hold(); }
  ~DictionaryHold() { dictionary_release(); }
  DictionaryHold(const DictionaryHold&) = delete;
  DictionaryHold& operator=(const DictionaryHold&) = delete;
};
