// The user's history of look-ups and list of saved words, kept in the
// user's state directory (dictionary/user_state.h), one line a word:
//
//   history  time TAB direction TAB typed TAB headword TAB lemma TAB reading
//   saved    time TAB direction TAB typed TAB headword
//
// time is UTC as 2027-01-05T10:30:00Z; direction "spa-ast" or "ast-spa";
// typed the word as the user typed it; headword the one it reached, as
// shown (ÁRBOL), empty when nothing was found; lemma and reading (the
// analyser's tags, "<vblex><pii><p1><pl>") only for an inflected form.
// Every field is UTF-8.  Lines of other shapes are skipped on reading.
//
// The history holds at most history_limit() bytes: past it the oldest
// lines go.  The environment's DIC_HISTORY=off keeps no history, and
// DIC_HISTORY_BYTES sets another bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct WordRecord {
  std::string time;
  std::string direction;  // "spa-ast" or "ast-spa"
  std::string typed;
  std::string headword;   // "" when nothing was found
  std::string lemma;
  std::string reading;
  bool found() const { return !headword.empty(); }
};

// The bound of the history file in bytes: DIC_HISTORY_BYTES, else 1 MiB.
std::size_t history_limit();

// False when DIC_HISTORY=off, or when there is no state directory.
bool history_kept();

// The time now, as the records hold it.
std::string word_record_time();

// Appends a look-up to the history (its time filled in when empty).  True
// when it was kept or the history is off; false with a message.
bool history_add(WordRecord record, std::string* error);

// Every record of the history, oldest first.
bool history_read(std::vector<WordRecord>* records, std::string* error);

// The saved list: adds a word (once: a word saved again in the same
// direction moves to the end), removes a word (as typed, or its headword,
// letter case aside), and reads the list, oldest first.
bool saved_add(WordRecord record, std::string* error);
bool saved_remove(const std::string& direction, const std::string& word, std::size_t* removed, std::string* error);
bool saved_read(std::vector<WordRecord>* records, std::string* error);

// The file paths, for messages and the README.
std::string history_path();
std::string saved_path();
