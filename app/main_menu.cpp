// Program flow and main menu: start-up, the two direction screens, the
// message of the main screens, and the way the program ends.
#include "app/answer_list.h"
#include "app/calls.h"
#include "app/history_list.h"
#include "app/dictionary.h"
#include "app/text.h"
#include "dictionary/lookup.h"
#include "dictionary/typed_word.h"
#include "screen/error_display.h"

namespace {

// The two instances of the main menu differ only in these values.
struct DirectionScreen {
  Byte* word;         // the screen's word variable (capacity 20)
  const char* direction;
  const char* title;  // CP850
  int word_column;
};

constexpr int kFieldWidth = 15;  // characters of a word field

const DirectionScreen kCastilian{vars.word_castilian, "E", "Castell\xA0n-Astur ", 7};
const DirectionScreen kAsturian{vars.word_asturian, "I", "Astur-Castell\xA0n ", 35};

// The word field of the screen was left with RETURN: check the word and
// look it up (the steps of choice 4).
void word_check(const DirectionScreen& screen) {
  Byte* word = screen.word;
  // An accented initial (ñ, á, Á...) is looked up and stored under the plain
  // capital that stored headwords begin with (dictionary/typed_word.h).
  const FieldWord typed = field_word(text_of(word));
  answer_list_typed(text_of(word));
  string_assign(word, counted(typed.word), kWordCapacity);
  switch (typed.fault) {
    case FieldWordFault::kEmpty: return;
    case FieldWordFault::kBlank:
      assign(vars.message_text, lit("Solu pall. cencielles"));
      app_call(kAfterBlankMessage, show_message);
      // The blank stays at the end of the field.
      string_assign(word, counted(typed.kept), kWordCapacity);
      return;
    case FieldWordFault::kInitial:
      vars.initial_code = typed.initial;
      assign(vars.message_text, lit("U>\xE9TIL,N>\xA5ISU,E>\x90LIGU"));
      app_call(kAfterInitialMessage, show_message);
      string_assign(word, counted(typed.kept), kWordCapacity);
      return;
    case FieldWordFault::kNone: break;
  }
  vars.initial_code = typed.initial;
  assign(vars.direction, lit(screen.direction));
  assign(vars.search_word, counted(typed.sought));
  app_call(kAfterLookUp, look_up_word);
  if (look_up_kept_word) return;
  if (screen.word == vars.word_castilian)
    assign(vars.word_castilian, vars.returned_word);
  else
    assign(vars.word_asturian, lit(""));
}

Byte main_screen_note[81];

// The screen whose word, taken from the history, is looked up as soon as
// that screen comes up.
const DirectionScreen* look_up_on_arrival = nullptr;

// F8: a word of the history goes into the word field of its direction's
// screen and is looked up as if typed there.  False when it belongs to the
// other screen, which looks it up on arrival.
bool look_up_from_history(const DirectionScreen& screen) {
  WordRecord chosen;
  if (!history_list_choose(&chosen)) return true;
  const DirectionScreen& target = chosen.direction == "ast-spa" ? kAsturian : kCastilian;
  string_assign(target.word, counted(lookup_cp850(chosen.typed)), kFieldWidth);
  if (&target != &screen) {
    look_up_on_arrival = &target;
    return false;
  }
  word_check(screen);
  return true;
}

// One direction screen: its loop runs until TAB leads to the other screen.
void direction_screen(const DirectionScreen& screen) {
  for (;;) {
    screen_restore_slot(2);
    assign(vars.direction, lit(screen.direction));
    say_at(lit(screen.title), 2, 62, lit("Lbci"));
    // A delete that emptied the list can still be undone here, at once.
    if (delete_undo_pending()) note_for_main_screen(delete_undo_note());
    const bool note_shown = main_screen_note[0] != 0;
    if (note_shown) {
      say_at(pad(main_screen_note, 80), 25, 1, lit(""));
      main_screen_note[0] = 0;
    } else if (dictionary_read_only) {
      say_at(pad(dictionary_read_only_note(), 80), 25, 1, lit(""));
    }
    if (look_up_on_arrival == &screen) {
      look_up_on_arrival = nullptr;
      word_check(screen);
      continue;
    }
    const bool undo = delete_undo_pending();
    // A word kept in the field (to be mended, or from the other screen) has
    // the cursor after it; what is typed first replaces it.
    if (screen.word[0] != 0) field_mend_next();
    field_read(screen.word, 6, screen.word_column, lit("Zli"), kFieldWidth, 80, key_number(kCodeEsc),
               key_number(kCodeEnd), key_number(kCodeTab), key_number(kCodeReturn), key_number(kCodeShiftF1),
               key_number(kCodeF4), key_number(kCodeF8), undo ? key_number(kCodeF3) : -1, -1);
    vars.choice_number = choice_number;
    // The note told of what was done before: it goes with the key that
    // leaves the field, and the list, which leaves line 25 as it finds it,
    // does not show it as its own.
    if (note_shown) say_at(pad(lit(""), 80), 25, 1, lit(""));
    if (undo && vars.choice_number == 8) {
      if (delete_undo()) note_for_main_screen(delete_undone_note());
      continue;
    }
    delete_undo_forget();
    if (vars.choice_number < 3) {
      screen_clear();
      program_exit(0);
    }
    if (vars.choice_number == 3) return;
    if (vars.choice_number == 5) {
      app_call(kAfterCompact, compact_dictionary);
    } else if (vars.choice_number == 6) {
      string_assign(vars.search_word, string_upper(screen.word), kWordCapacity);
      app_call(kAfterListFromScreen, list_entries);
    } else if (vars.choice_number == 7) {
      if (!look_up_from_history(screen)) return;
    } else {
      word_check(screen);
    }
  }
}

}  // namespace

void direction_screen_castilian() { direction_screen(kCastilian); }
void direction_screen_asturian() { direction_screen(kAsturian); }

void dictionary_main(int argc, char** argv) {
  screen_connect_runtime();
  runtime_start(argc, argv, variables_start(), variables_end());
  variables_settle();
  app_call(kAfterDictionaryOpen, dictionary_open);
  panel_file_open(lit("DIC.PAN"));
  panel_display(1);
  help_set_panel(4);
  screen_save_slot(2);
  for (;;) {
    app_call(kAfterCastilianScreen, direction_screen_castilian);
    app_call(kAfterAsturianScreen, direction_screen_asturian);
  }
}

void note_for_main_screen(ConstCountedString text) { string_assign(main_screen_note, text, 80); }

void show_message() {
  screen_save_slot(1);
  say_at(cat(string_rtrim(string_ltrim(vars.message_text)), lit(".Cinque una Tecla pa siguir ")), 25, 20,
         lit("Ncip"));
  for (;;) {
    KeyEvent event = key_read();
    const bool any_key = string_ne(event, lit("")) != 0;
    temp_release();
    temp_release();
    if (any_key) break;
  }
  screen_restore_slot(1);
}
