// Adding a word in zelbra from a tmux test: the word typed in the field of
// the current direction screen and RETURN lead to the translation prompt
// when the dictionary has nothing for it, or to the list of near spellings,
// whose F2 leads there as well; the translation and RETURN lead back to the
// empty word field.  Each step waits for the cursor where the next one
// types, so that no key is typed into the wrong field.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

// Columns of the word fields: the Castilian one at 7, the Asturian one at 35.
inline constexpr int kZelbraCastilianColumn = 7;
inline constexpr int kZelbraAsturianColumn = 35;

// word_col: the column of the screen's word field (the prompt opens at the
// other one).  False when neither the prompt nor the list came in time.
inline bool zelbra_ask_translation(TmuxSession& s, const std::string& word, int word_col, int timeout_ms) {
  const int prompt_col = word_col == kZelbraCastilianColumn ? kZelbraAsturianColumn : kZelbraCastilianColumn;
  s.send_text(word);
  s.send_keys({"Enter"});
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (s.cursor() == std::make_pair(6, prompt_col)) return true;
    if (s.row(21).find("F2     Amestar") != std::string::npos) {
      s.send_keys({"F2"});
      return s.wait_for_cursor(6, prompt_col, timeout_ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline bool zelbra_add(TmuxSession& s, const std::string& word, const std::string& translation, int word_col,
                       int timeout_ms) {
  if (!zelbra_ask_translation(s, word, word_col, timeout_ms)) return false;
  s.send_text(translation);
  s.send_keys({"Enter"});
  return s.wait_for_cursor(6, word_col, timeout_ms);
}
