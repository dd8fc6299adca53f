// Listing and printing: the entries that begin with direction + search_word,
// in index order, in a framed two-column table of 19 lines a screen page,
// and on paper as a paginated list with a page number, column titles, dot
// leaders and ditto marks.
#include <chrono>

#include "app/calls.h"
#include "app/dictionary.h"
#include "app/shared_dictionary.h"
#include "app/text.h"
#include "dictionary/dictionary_table.h"
#include "platform/console.h"

namespace {

// Box drawing of code page 850.
constexpr char kTop[] = "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2"
                        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr char kRule[] = "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5"
                         "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4";
constexpr char kBottom[] = "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1"
                           "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr char kBar[] = "\xB3";
static_assert(sizeof kTop - 1 == 38 && sizeof kRule - 1 == 38 && sizeof kBottom - 1 == 38);

constexpr int kTableColumn = 22;
constexpr char kPagePrompt[] = "Cinque[RETURN] pa siguir.              [F4] Emprentora";

// Set when print_entry_line began a new page: the next entry, even of the
// same headword, shows its headword there.
bool page_began = false;

// The key of the range: the listing holds every entry that begins with it.
CountedString range_key() { return cat(vars.direction, vars.search_word); }

// After a search or a step: true while the current entry lies in the range;
// its value is copied into value.  The entries are met in key order, so the
// first one that does not begin with the key ends the range; an upper bound
// of letters would leave out the accented ones and Ñ, whose CP850 bytes lie
// above 7Fh.
bool entry_in_range(Byte (&value)[256]) {
  if (table_status != 0) return false;
  string_assign(value, field_get_string(&entry_field), 255);
  const CountedString key = range_key();
  return string_eq(string_left(value, string_len(key)), key) != 0;
}

// The entry after the one just read (value).  In a shared directory the
// step goes from the value and its record number, which stay good after
// another program deleted that record.
void next_entry(const Byte (&value)[256]) {
  if (dictionary_is_shared())
    record_goto(&vars.dictionary, index_next_after(&entry_field, value, record_number(&vars.dictionary)));
  else
    record_goto(&vars.dictionary, index_next_record(&entry_field));
}

// The first entry of the range, read under one hold.
bool first_in_range(Byte (&value)[256]) {
  DictionaryHold hold;
  record_locate_string(&entry_field, range_key(), locate_ge);
  return entry_in_range(value);
}

// The next entry of the range, read under one hold.
bool next_in_range(Byte (&value)[256]) {
  DictionaryHold hold;
  next_entry(value);
  return entry_in_range(value);
}

// Line 25 while printing: how many entries have gone and the latest one.
// The terminal is brought up to date only when the program waits for a key,
// and the print waits for none: the line goes to it every few hundredths of
// a second.
class PrintProgress {
 public:
  void entry_printed(ConstCountedString headword) {
    ++printed_;
    const Clock::time_point now = Clock::now();
    if (printed_ > 1 && now - shown_at_ < std::chrono::milliseconds(40)) return;
    shown_at_ = now;
    CountedString text = cat(lit(" Emprentando: "), num_to_string(printed_), lit(" entraes ("));
    text = cat(text, string_rtrim(shown(headword)), lit("). Cualisquier tecla ataya."));
    say_at(pad(text, 80), 25, 1, lit(""));
    console_flush();
  }
  double printed() const { return printed_; }

 private:
  using Clock = std::chrono::steady_clock;
  double printed_ = 0;
  Clock::time_point shown_at_{};
};

// The page prompt and its invisible field for the page length.
void page_prompt() {
  say_at(lit(kPagePrompt), 25, 15, lit(""));
  assign(vars.print_input, lit(""));
  field_read(vars.print_input, 25, 60, lit(""), 2, 0, key_number(kCodeEsc), key_number(kCodeF4),
             key_number(kCodeReturn), -1);
  vars.choice_number = choice_number;
}

}  // namespace

void list_entries() {
  vars.list_row = 5;
  vars.print_page_number = 1;
  screen_save_slot(4);
  assign(vars.previous_headword, lit(""));
  assign(vars.list_mode, lit("N"));
  app_call(kAfterListHeader, list_header);
  Byte value[256];
  for (bool more = first_in_range(value); more; more = next_in_range(value)) {
    assign(vars.list_headword, entry_headword_field(value));
    if (string_eq(vars.list_headword, vars.previous_headword)) assign(vars.list_headword, lit(""));
    assign(vars.list_translation, entry_translation_field(value));
    app_call(kAfterListLine, list_line);
    assign(vars.previous_headword, entry_headword_field(value));
    if (is(vars.list_mode, "I")) {
      app_call(kAfterPrintFromList, print_entries);
      return;
    }
    if (is(vars.list_mode, "S")) break;
  }
  if (is(vars.list_mode, "N")) {
    app_call(kAfterListFooter, list_footer);
    page_prompt();
    if (vars.choice_number == 2) {
      app_call(kAfterPrintFromPrompt, print_entries);
      return;
    }
  }
  screen_restore_slot(4);
}

void list_header() {
  screen_clear();
  assign(vars.print_input, lit(is(vars.direction, "I") ? "Astur          " : "Castell\xA0n      "));
  say_at(lit(kTop), 2, kTableColumn, lit(""));
  say_at(cat(cat(lit(kBar), vars.print_input, lit(kBar)), lit("Torna               "), lit(kBar)), 3,
         kTableColumn, lit(""));
  say_at(lit(kRule), 4, kTableColumn, lit(""));
}

void list_footer() { say_at(lit(kBottom), static_cast<int>(vars.list_row), kTableColumn, lit("")); }

void list_line() {
  say_at(cat(cat(lit(kBar), pad(shown(vars.list_headword), 15), lit(kBar)), pad(shown(vars.list_translation), 20),
             lit(kBar)),
         static_cast<int>(vars.list_row), kTableColumn, lit(""));
  app_call(kAfterListNextRow, list_next_row);
}

void list_next_row() {
  vars.list_row += 1;
  if (vars.list_row <= 23) return;
  app_call(kAfterListFooterPage, list_footer);
  page_prompt();
  if (vars.choice_number == 1) {
    assign(vars.list_mode, lit("S"));
  } else if (vars.choice_number == 2) {
    assign(vars.list_mode, lit("I"));
  } else {
    app_call(kAfterListHeaderPage, list_header);
    vars.list_row = 5;
  }
}

void print_entries() {
  print_set_line(1);
  const double typed = num_from_string(vars.print_input);
  print_set_page_length(typed >= 10 ? typed : 66);
  // Each print is a job of its own at the destination; one that cannot be
  // opened has been named on line 25, and the listing ends.
  if (!print_job_start()) {
    screen_restore_slot(4);
    return;
  }
  screen_clear();
  say_at(lit("E M P R E N T A N D O    D I C I O N A R I U  "), 12, 20, lit(""));
  say_at(lit("Cualisquier tecla Aborta"), 24, 25, lit(""));
  vars.print_page_number = 1;
  assign(vars.previous_headword, lit(""));
  page_began = false;
  app_call(kAfterPrintHeader, print_page_header);
  Byte value[256];
  bool aborted = false;
  PrintProgress progress;
  for (bool more = first_in_range(value); more; more = next_in_range(value)) {
    assign(vars.list_headword, entry_headword_field(value));
    if (string_eq(vars.list_headword, vars.previous_headword)) {
      // Ditto mark: blanks for half the headword, then a double quote.
      const double half = num_int(string_len(string_rtrim(vars.list_headword)) / 2);
      assign(vars.list_headword, cat(string_replicate(lit(" "), half), lit("\"")));
    }
    assign(vars.list_translation, entry_translation_field(value));
    app_call(kAfterPrintEntryLine, print_entry_line);
    assign(vars.previous_headword, page_began ? lit("") : entry_headword_field(value));
    page_began = false;
    progress.entry_printed(entry_headword_field(value));
    // A look that never waits: one that waited a little each time would
    // hold every line up by it.
    KeyEvent event = key_read_now();
    const bool key_pressed = event[0] != kKeyNone;
    temp_release();
    // A destination that failed takes nothing more: the rest is not sent.
    if (key_pressed || !print_job_ok()) {
      aborted = true;
      break;
    }
  }
  if (!aborted) print_at(lit(""), static_cast<int>(print_line()) + 1, 1, lit(""));
  // Line 25 of the next screen says where the print went, and an aborted
  // print how far it came.
  if (print_job_end()) {
    if (aborted)
      note_for_main_screen(fit_place(cat(lit(" Emprentaci\xA2n atayada tres "), num_to_string(progress.printed()),
                                         lit(" entraes (")),
                                     print_job_place(), lit(").")));
    else
      note_for_main_screen(
          fit_place(lit(print_job_to_file() ? " Emprent\xA0u en " : " Unvi\xA0u a "), print_job_place(), lit("")));
  }
  screen_restore_slot(4);
}

void print_entry_line() {
  CountedString headword =
      string_left(cat(string_rtrim(shown(vars.list_headword)), string_replicate(lit("."), 25)), 25);
  print_at(cat(headword, lit(" "), pad(shown(vars.list_translation), 20)), static_cast<int>(print_line()) + 1, 3,
           lit(""));
  if (print_line() > print_page_length() - 3) {
    print_set_line(0);
    app_call(kAfterPrintHeaderPage, print_page_header);
    page_began = true;
  }
}

void print_page_header() {
  if (print_line() < 2) print_at(lit(""), 2, 1, lit(""));
  print_at(cat(lit("P\xA0xina : "), num_format(lit("####"), vars.print_page_number)),
           static_cast<int>(print_line()) + 1, 13, lit(""));
  print_at(cat(lit("Orixinal                 "), lit(" "), lit("Torna               ")),
           static_cast<int>(print_line()) + 1, 3, lit(""));
  print_at(lit(" "), static_cast<int>(print_line()) + 1, 1, lit(""));
  vars.print_page_number += 1;
}
