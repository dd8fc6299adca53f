// Word look-up: a checked word becomes the key direction + word; entries
// that begin with it open the list of matches, otherwise the user may type
// a translation and the pair is stored, in both directions when the
// translation is one word.  The look-up of the dictionary layer adds the
// entries of the word folded and of its lemmas before that list, or near
// spellings where nothing begins with the word (app/answer_list.h).
#include "app/answer_list.h"
#include "app/calls.h"
#include "app/change_report.h"
#include "app/dictionary.h"
#include "dictionary/accent_folding.h"
#include "app/shared_dictionary.h"
#include "app/text.h"
#include "dictionary/dictionary_table.h"

bool look_up_kept_word = false;

void look_up_word() {
  look_up_kept_word = false;
  assign(vars.returned_word, lit(""));
  if (is(vars.direction, "E")) {
    vars.column_headword = 7;
    vars.column_translation = 35;
  } else {
    vars.column_headword = 35;
    vars.column_translation = 7;
  }
  const LookupOutcome outcome = answer_list_look_up();
  if (outcome == LookupOutcome::kAnswers) {
    const bool near_only = answer_list_near_only();
    app_call(kAfterBrowse, browse_matches);
    answer_list_clear();
    if (near_only && browse_left_to_add) {
      // The word was typed as meant: the main screen with the word beside
      // the translation prompt, as when nothing is found.
      screen_restore_slot(2);
      say_at(pad(vars.search_word, kHeadwordWidth), 6, static_cast<int>(vars.column_headword), lit("Zli"));
      app_call(kAfterAddWordFromList, add_word);
    } else if (near_only && vars.choice_number == 1) {
      look_up_kept_word = true;  // Esc: back to the word, to mend it
    }
    return;
  }
  // The plain list: some entries begin with the word as typed.
  if (outcome == LookupOutcome::kPlainList) {
    app_call(kAfterBrowse, browse_matches);
    return;
  }
  Byte key[kWordCapacity + 2];
  string_assign(key, cat(vars.direction, vars.search_word), kWordCapacity + 1);
  bool found = false;
  bool matches = false;
  {
    DictionaryHold hold;
    record_locate_string(&entry_field, key, locate_ge);
    found = table_status != 1;
    // A prefix match: the entry found must begin with the key.
    if (found)
      matches = string_ne(string_rtrim(string_left(field_get_string(&entry_field), string_len(key))), key) == 0;
  }
  if (!found) {
    app_call(kAfterAddWordNotFound, add_word);
    return;
  }
  if (!matches) {
    app_call(kAfterAddWordNoMatch, add_word);
    return;
  }
  app_call(kAfterBrowse, browse_matches);
}

void add_word() {
  if (dictionary_read_only) {
    // Nothing can be added: the word is told missing in the line of the
    // read-only note, and kept to be mended.
    note_for_main_screen(
        cat(lit(" "), shown(vars.search_word), lit(" nun ta nel diccionariu, que ye nam\xA0s pa consultar.")));
    look_up_kept_word = true;
    return;
  }
  app_call(kAfterAskTranslation, ask_translation);
  if (string_len(vars.translation) == 0) return;
  assign(vars.translation, string_upper(vars.translation));
  // The pair as it is told once stored (store_reverse_entry swaps the word
  // and its translation).
  const bool both_ways = string_at(lit(" "), vars.translation, 1) == 0;
  Byte told[81];
  string_assign(told, cat(shown(vars.search_word), lit(" = "), shown(vars.translation)), 80);
  ChangeOutcome stored;
  {
    DictionaryHold hold;  // the pair goes in as one, whole or not at all
    table_change_begin(&vars.dictionary);
    app_call(kAfterStoreEntry, store_entry);
    if (both_ways) app_call(kAfterStoreReverse, store_reverse_entry);
    stored = table_change_commit(&vars.dictionary);
  }
  // A durable outcome is a pair on disk: stored.
  if (!stored.ok() && !stored.durable)
    show_change_failure(stored);
  else
    note_for_main_screen(cat(lit(" Amest\xA2se "), told, lit(both_ways ? " y la so torna." : ".")));
  lookup_forget_headwords();
  assign(vars.translation, lit(""));
}

// Line 25 while the translation is asked for: the word is not there, and
// what the keys do.
constexpr char kNotFoundNote[] = " Nun ta nel diccionariu. Escriba la so torna y RETURN p'amestala; Esc, tornar.";
static_assert(sizeof kNotFoundNote - 1 <= 80);

void ask_translation() {
  for (;;) {
    assign(vars.translation, lit(""));
    say_at(pad(lit(kNotFoundNote), 80), 25, 1, lit(""));
    field_read(vars.translation, 6, static_cast<int>(vars.column_translation), lit("Zli"), 20, 80,
               key_number(kCodeEsc), key_number(kCodeEnd), key_number(kCodeTab), key_number(kCodeReturn), key_number(kCodeShiftF1), -1);
    vars.choice_number = choice_number;
    say_at(pad(lit(""), 80), 25, 1, lit(""));
    if (vars.choice_number == 1) {
      // Esc: back to the word, kept in its field to be mended; nothing is
      // stored.
      assign(vars.translation, lit(""));
      look_up_kept_word = true;
      return;
    }
    if (vars.choice_number == 2) {
      screen_clear();
      program_exit(0);
    }
    if (vars.choice_number == 5) {
      beep();
      continue;
    }
    assign(vars.translation, string_rtrim(string_ltrim(vars.translation)));
    if (vars.choice_number == 3) {
      assign(vars.translation, lit(""));
      return;
    }
    if (string_len(vars.translation) != 0) return;
    assign(vars.message_text, lit("Ha de haber torna        "));
    app_call(kAfterEmptyTranslationMessage, show_message);
  }
}

void store_entry() {
  record_append(&vars.dictionary,
                {dictionary_entry_value(static_cast<char>(vars.direction[1]), vars.search_word, vars.translation)});
}

void store_reverse_entry() {
  assign(vars.direction, string_chr(mirror_direction(static_cast<char>(vars.direction[1]))));
  assign(vars.swap_text, vars.search_word);
  assign(vars.search_word, string_upper(vars.translation));
  // The reverse headword begins with a plain capital, as a typed word does.
  if (const unsigned char plain = plain_initial(string_asc(vars.search_word)); plain != 0)
    assign(vars.search_word, cat(string_chr(plain), string_substr(vars.search_word, 2, kWordCapacity)));
  assign(vars.translation, vars.swap_text);
  app_call(kAfterStoreReverseEntry, store_entry);
}
