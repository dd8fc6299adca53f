// The held answers of a look-up and their pages.
#include "app/answer_list.h"

#include <string>
#include <vector>

#include "app/calls.h"
#include "app/dictionary.h"
#include "app/forms_panel.h"
#include "app/look_up_history.h"
#include "app/shared_dictionary.h"
#include "app/text.h"
#include "dictionary/entry_value.h"
#include "dictionary/real_initial.h"
#include "dictionary/table_entry_index.h"
#include "dictionary/typed_word.h"
#include "dictionary/word_history.h"

namespace {

std::vector<LookupAnswer> held;
bool active = false;
size_t page_start = 0;  // index of the answer on line 1
bool forms_off_told = false;

// The record count when the near spellings' headwords were last read: in a
// shared directory another program's additions change it, and the
// headwords are read again (entries another program deleted only drop out
// of the answers).
double headwords_read_at = -1;

std::string word_as_typed;  // answer_list_typed

LookupResult look(LookupOptions options) {
  const std::string sought = text_of(vars.search_word);
  std::string typed_sought, word_sought;
  if (!word_as_typed.empty() && lookup_word_from_typed(word_as_typed, TextCoding::kCp850, &typed_sought) &&
      lookup_word_from_typed(sought, TextCoding::kCp850, &word_sought) && typed_sought == word_sought)
    options.typed = upper_az(word_as_typed);
  DictionaryHold hold;
  const double records = record_count(&vars.dictionary);
  if (records != headwords_read_at) {
    lookup_forget_headwords();
    headwords_read_at = records;
  }
  TableEntryIndex index(&entry_field);
  return dictionary_lookup(index, text_of(vars.direction)[0], sought, options);
}

// Line n of the page from answer i.
void draw_answer(size_t i, ReturnPoint point) {
  const std::string& value = held[i].value;
  assign(vars.row_headword, entry_headword_field(counted(value)));
  assign(vars.row_translation, entry_translation_field(counted(value)));
  vars.selected_row += 1;
  app_call(point, draw_row);
  assign(vars.row_keys[static_cast<int>(vars.selected_row) - 1], counted(value));
  vars.rows_shown += 1;
}

// Characters of a UTF-8 text.
size_t utf8_length(const std::string& utf8) {
  size_t n = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The line-25 texts, UTF-8 (made CP850 when shown).
std::string note_text() {
  if (held.empty()) return {};
  const LookupAnswer& first = held[0];
  // In proper capitals, as the list shows stored text (CANTÁBAMOS).
  const std::string typed = lookup_utf8(cp850_upper_text(text_of(vars.search_word)));
  switch (first.match) {
    case MatchKind::kForm: {
      const std::string head = typed + " ye forma de " + lookup_utf8(cp850_upper_text(lookup_cp850(first.lemma))) + ": ";
      const std::string words = head + reading_in_words(first.reading, ReadingTongue::kAsturian);
      // Line 25 holds 80 characters: a reading that would be cut is told by
      // the forms panel's short names instead.
      return utf8_length(words) <= 80 ? words : head + reading_short_label(first.reading);
    }
    case MatchKind::kFolded:
      return typed + ": atopada ensin mirar acentos nin mayúscules";
    case MatchKind::kNear:
      // A dictionary opened for look-ups alone takes no word: F2 is not offered.
      if (dictionary_read_only) return "¿Quería dicir una d'estes? " + typed + " nun ta.";
      return "¿Quería dicir una d'estes? " + typed + " nun ta. F2 amiesta " + typed;
    default:
      return typed + ": tamién ensin mirar acentos nin mayúscules";
  }
}

// The look-up into the user's history, with the headword it reached: the
// first answer, or for the plain list the first entry that begins with the
// word.
void keep_in_history(const LookupResult& r) {
  if (!history_kept()) return;
  const char direction = text_of(vars.direction)[0];
  const std::string typed = word_as_typed.empty() ? text_of(vars.search_word) : word_as_typed;
  if (!r.answers.empty() || !r.found()) {
    const LookupAnswer* first = r.answers.empty() ? nullptr : &r.answers.front();
    keep_look_up(direction, typed, first != nullptr ? entry_headword(with_initial(first->value, first->initial)) : "",
                 first != nullptr ? first->lemma : "", first != nullptr ? first->reading : "");
    return;
  }
  LookupOptions one;
  one.prefix_limit = 1;
  const LookupResult plain = look(one);
  keep_look_up(direction, typed, plain.answers.empty() ? "" : entry_headword(plain.answers.front().value));
}

}  // namespace

void answer_list_typed(const std::string& cp850) { word_as_typed = trim_blanks(cp850); }

const std::string& answer_list_typed_word() { return word_as_typed; }

LookupOutcome answer_list_look_up() {
  answer_list_clear();
  LookupOptions first;
  first.prefix_limit = 0;  // the plain list is drawn from the index itself
  LookupResult r = look(first);
  if (!r.forms_off.empty() && !forms_off_told) {
    forms_off_told = true;
    note_for_main_screen(lit("Les formes de les pallabres precisen el paquete apertium-spa-ast"));
  }
  keep_in_history(r);
  if (!r.found()) return LookupOutcome::kNothing;
  if (r.plain_list()) return LookupOutcome::kPlainList;
  if (r.prefix_more) r = look(LookupOptions{});
  held = std::move(r.answers);
  active = true;
  return LookupOutcome::kAnswers;
}

bool answer_list_active() { return active; }

bool answer_list_near_only() {
  if (!active || held.empty()) return false;
  for (const LookupAnswer& a : held)
    if (a.match != MatchKind::kNear) return false;
  return true;
}

void answer_list_clear() {
  held.clear();
  active = false;
  page_start = 0;
}

void answer_list_refresh() {
  lookup_forget_headwords();
  LookupResult r = look(LookupOptions{});
  held = std::move(r.answers);
  page_start = 0;
}

void answer_list_page_forward() {
  if (vars.page_number >= vars.last_page) {
    beep();
    return;
  }
  panel_display(2);
  assign(vars.row_attribute, vars.normal_attribute);
  vars.selected_row = 0;
  vars.rows_shown = 0;
  const size_t start = vars.page_number == 0 ? 0 : page_start + kListRows;
  for (size_t i = start; i < held.size() && i < start + kListRows; ++i) draw_answer(i, kAfterDrawRowForward);
  if (vars.selected_row == 0) {
    vars.last_page = vars.page_number;
    return;
  }
  page_start = start;
  vars.page_number += 1;
  if (start + kListRows >= held.size()) vars.last_page = vars.page_number;
}

void answer_list_page_back() {
  if (vars.page_number == 1) {
    beep();
    return;
  }
  panel_display(2);
  assign(vars.row_attribute, vars.normal_attribute);
  vars.selected_row = 0;
  vars.rows_shown = 0;
  page_start = page_start >= kListRows ? page_start - kListRows : 0;
  for (size_t i = page_start; i < held.size() && i < page_start + kListRows; ++i) draw_answer(i, kAfterDrawRowBack);
  vars.page_number -= 1;
}

void answer_list_note() {
  if (!active) return;
  say_at(pad(counted(lookup_cp850(note_text())), 80), 25, 1, lit("Nc"));
  if (answer_list_near_only() && !dictionary_read_only) say_at(lit("F2     Amestar"), 21, 58, lit("Lz"));
}

const LookupAnswer* answer_list_row(int line) {
  if (!active || line < 1) return nullptr;
  const size_t i = page_start + static_cast<size_t>(line - 1);
  return i < held.size() ? &held[i] : nullptr;
}
