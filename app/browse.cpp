// The list of matching entries: the entries that begin with direction +
// search_word, ten to a page on rows 11 to 20, with a highlight bar that is
// also copied onto row 6.  Paging searches the index from the first and the
// last entry of the page; Del removes an entry and its mirror.
#include "app/answer_list.h"
#include "app/forms_panel.h"
#include "app/saved_word.h"
#include "app/calls.h"
#include "app/change_report.h"
#include "app/dictionary.h"
#include "app/shared_dictionary.h"
#include "app/text.h"
#include "dictionary/dictionary_table.h"

namespace {

constexpr int kCodeFormsKey = 20;  // F5: the forms panel
constexpr int kCodeSaveKey = 22;   // F7: the entry among the saved words

// Set when a line of the page is no longer in the dictionary: another
// program deleted it (only in a shared directory).  The list then starts
// again from its first page.
bool page_changed = false;

// The row key of list line n (1..10); a line number outside the page (the
// bar on an empty page) stays on the array.
StringVar<kRowKeyCapacity>& row_key(double n) {
  const int line = n < 1 ? 1 : n > kListRows ? kListRows : static_cast<int>(n);
  return vars.row_keys[line - 1];
}

// True when value lies in the range of the list: it begins with the prefix.
bool in_range(ConstCountedString value) {
  return string_eq(string_left(value, vars.browse_prefix_length), vars.browse_prefix) != 0;
}

// An entry value held across the drawing of a line (scratch strings do not
// last that long).
using EntryValue = Byte[256];

// After a search: true when it found an entry that lies in the range of the
// list; the entry's value is copied into value.
bool entry_in_range(EntryValue& value) {
  if (table_status == 1) return false;
  string_assign(value, field_get_string(&entry_field), 255);
  return in_range(value);
}

// The part of a value after the prefix (35 characters at most).
CountedString rest_of(ConstCountedString value) {
  return string_substr(value, vars.browse_prefix_length + 1, 35);
}

// row_headword and row_translation from an entry value.
void row_texts(ConstCountedString value) {
  assign(vars.row_headword, entry_headword_field(value));
  assign(vars.row_translation, entry_translation_field(value));
}

// Redraws line selected_row plain or highlighted.
void redraw_as(ConstCountedString attribute, ReturnPoint point) {
  assign(vars.row_attribute, attribute);
  app_call(point, redraw_row);
}

// Finds the mirror of the entry whose mirror begins with swap_text
// (entry_mirror_start):
// true when exactly one value qualifies, with that value in mirror.  Records
// of one same value count as one mirror (any of them will do); two
// different values leave it open which is the mirror, and none is taken.
bool find_mirror(bool headword_may_be_cut, EntryValue& mirror) {
  EntryValue value;
  int found = 0;
  record_locate_string(&entry_field, vars.swap_text, locate_ge);
  while (table_status == 0) {
    string_assign(value, field_get_string(&entry_field), 255);
    const bool exact = string_eq(value, vars.swap_text) != 0;
    const bool begins = string_eq(string_left(value, string_len(vars.swap_text)), vars.swap_text) != 0;
    if (!exact && !(headword_may_be_cut && begins)) break;
    if (++found > 1) return false;
    string_assign(mirror, value, 255);
    record_locate_string(&entry_field, value, locate_gt);  // past every record of this value
  }
  return found == 1;
}

// What the latest Del removed, for the key that puts it back (F3) while the
// list stays open.  Outside the variable block, whose layout the resume file
// keeps.
struct DeletedPair {
  bool pending = false;
  EntryValue entry{};
  EntryValue mirror{};
  bool has_mirror = false;
};
DeletedPair last_deleted;

void delete_pair();

// Del: removes the entry of the highlighted line and its mirror.  An entry
// that is not found is left alone (the restart that follows highlights line
// 1 all the same).
void delete_selected() {
  last_deleted.pending = false;
  ChangeOutcome deleted;
  {
    DictionaryHold hold;  // the entry and its mirror go as one, or neither
    table_change_begin(&vars.dictionary);
    delete_pair();
    deleted = table_change_commit(&vars.dictionary);
  }
  if (!deleted.ok() && !deleted.durable) {  // durable: the entries are gone
    last_deleted.pending = false;
    show_change_failure(deleted);
  }
}

void delete_pair() {
  record_locate_string(&entry_field, row_key(vars.selected_row), locate_eq);
  if (table_status == 1) return;
  EntryValue value;
  string_assign(value, field_get_string(&entry_field), 255);
  const bool headword_may_be_cut = entry_headword_may_be_cut(value);
  assign(vars.swap_text, entry_mirror_start(value));
  record_delete(&vars.dictionary, record_number(&vars.dictionary));
  last_deleted.pending = true;
  last_deleted.has_mirror = false;
  string_assign(last_deleted.entry, value, 255);
  EntryValue mirror;
  if (!find_mirror(headword_may_be_cut, mirror)) return;
  record_locate_string(&entry_field, mirror, locate_eq);
  if (table_status == 0) {
    record_delete(&vars.dictionary, record_number(&vars.dictionary));
    last_deleted.has_mirror = true;
    string_assign(last_deleted.mirror, mirror, 255);
  }
}

// F3 after a Del: both entries go back in.  True when they did.
bool undo_delete() {
  if (!last_deleted.pending) return false;
  last_deleted.pending = false;
  ChangeOutcome restored;
  {
    DictionaryHold hold;  // the pair goes back as one, or neither
    table_change_begin(&vars.dictionary);
    record_append(&vars.dictionary, {last_deleted.entry});
    if (last_deleted.has_mirror) record_append(&vars.dictionary, {last_deleted.mirror});
    restored = table_change_commit(&vars.dictionary);
  }
  lookup_forget_headwords();
  // A durable outcome is a pair on disk: back.
  const bool back = restored.ok() || restored.durable;
  if (!back) show_change_failure(restored);
  return back;
}

// Line 25 after a Del, after F3 and after F7: what went, what came back, or
// what was saved.  The line underneath is saved, to come back at the next
// key.
SavedArea under_note;
bool note_shown = false;

void show_list_note(ConstCountedString text) {
  if (!note_shown) note_shown = area_save(&under_note, 25, 1, 1, 80) != 0;
  say_at(pad(text, 80), 25, 1, lit(""));
}

void clear_delete_note() {
  if (!note_shown) return;
  area_restore(&under_note);
  area_free(&under_note);
  note_shown = false;
}

// Reads one key the way the list does: digits and other characters typed
// before a special key add up in typed_number (a letter counts as 0); the
// result is the code of the special key, RETURN when a number was typed.
int read_list_key() {
  vars.typed_number = 0;
  assign(vars.key_text, lit(""));
  for (;;) {
    assign(vars.key_text, cat(vars.key_text, key_read()));
    temp_release();
    temp_release();
    if (string_asc(vars.key_text) == 0) {
      if (string_len(vars.key_text) > 1) break;
    } else {
      vars.typed_number = vars.typed_number * 10 + num_from_string(vars.key_text);
      assign(vars.key_text, lit(""));
    }
  }
  if (vars.typed_number != 0) assign(vars.key_text, cat(string_chr(0), string_chr(kCodeReturn)));
  return static_cast<int>(string_asc(string_right(vars.key_text, 1)));
}

}  // namespace

void browse_setup() {
  assign(vars.browse_prefix, cat(vars.direction, vars.search_word));
  vars.browse_prefix_length = string_len(vars.browse_prefix);
  vars.headword_width = 15;
  vars.row_offset = 10;
  vars.page_rows = 10;
  assign(vars.normal_attribute, lit("liZ"));
  assign(vars.selected_attribute, lit("lR"));
  vars.translation_width = 20;
}

void browse_restart() {
  DictionaryHold hold;
  page_changed = false;
  assign(vars.first_rest, lit(""));
  assign(vars.last_rest, lit(""));
  vars.last_page = 99999;
  vars.page_number = 0;
  // The first page draws the list's box afresh (panel 2) before its rows,
  // with page_number 0 below any last page: it is not drawn here as well.
  app_call(kAfterFirstPage, page_forward);
  if (vars.selected_row == 0) return;  // nothing matches: the caller leaves the list
  vars.selected_row = 1;
  redraw_as(vars.selected_attribute, kAfterRestartRedraw);
  answer_list_note();
}

void draw_row() {
  const int row = static_cast<int>(vars.selected_row + vars.row_offset);
  const int headword_width = static_cast<int>(vars.headword_width);
  const int translation_width = static_cast<int>(vars.translation_width);
  const int headword_column = static_cast<int>(vars.column_headword);
  const int translation_column = static_cast<int>(vars.column_translation);
  // Both boxes of the list are as wide as a translation, and a line fills
  // both whole: in monochrome the bar differs from the box in its
  // background, so a headword drawn only 15 wide would leave it short.
  say_at(pad(shown(vars.row_headword), translation_width), row, headword_column, vars.row_attribute);
  say_at(pad(shown(vars.row_translation), translation_width), row, translation_column, vars.row_attribute);
  if (string_eq(vars.row_attribute, vars.selected_attribute)) {
    say_at(pad(shown(vars.row_headword), headword_width), 6, headword_column, lit("Zli"));
    say_at(pad(shown(vars.row_translation), translation_width), 6, translation_column, lit("Zli"));
  }
}

void redraw_row() {
  DictionaryHold hold;
  record_locate_string(&entry_field, row_key(vars.selected_row), locate_eq);
  if (table_status == 1 && dictionary_is_shared()) {
    page_changed = true;
    return;
  }
  if (table_status == 1) {
    beep();
    beep();
    screen_clear();
    program_exit(0);
  }
  row_texts(field_get_string(&entry_field));
  app_call(kAfterDrawRowRedraw, draw_row);
}

void page_forward() {
  if (answer_list_active()) {
    answer_list_page_forward();
    return;
  }
  DictionaryHold hold;
  if (vars.page_number >= vars.last_page) {
    beep();
    return;
  }
  page_changed = false;  // the page is drawn afresh
  panel_display(2);
  assign(vars.row_attribute, vars.normal_attribute);
  vars.selected_row = 0;
  vars.rows_shown = 0;
  assign(vars.first_rest, lit(""));
  vars.more_rows = 0;
  EntryValue value;
  for (;;) {
    record_locate_string(&entry_field, cat(vars.browse_prefix, vars.last_rest), locate_gt);
    if (!entry_in_range(value)) {
      vars.last_page = vars.more_rows == 0 ? vars.page_number : vars.page_number + 1;
      break;
    }
    row_texts(value);
    if (string_len(vars.first_rest) == 0) assign(vars.first_rest, rest_of(value));
    vars.selected_row += 1;
    app_call(kAfterDrawRowForward, draw_row);
    assign(row_key(vars.selected_row), value);
    vars.rows_shown += 1;
    assign(vars.last_rest, rest_of(value));
    if (vars.selected_row == vars.page_rows) break;
    vars.more_rows = 1;
  }
  if (vars.selected_row == 0) return;
  vars.page_number += 1;
  record_locate_string(&entry_field, cat(vars.browse_prefix, vars.last_rest), locate_gt);
  if (!entry_in_range(value)) vars.last_page = vars.page_number;
}

void page_back() {
  if (answer_list_active()) {
    answer_list_page_back();
    return;
  }
  DictionaryHold hold;
  if (vars.page_number == 1) {
    beep();
    return;
  }
  page_changed = false;  // the page is drawn afresh
  panel_display(2);
  assign(vars.row_attribute, vars.normal_attribute);
  vars.selected_row = 10;
  vars.rows_shown = 10;
  assign(vars.last_rest, lit(""));
  EntryValue value;
  for (;;) {
    record_locate_string(&entry_field, cat(vars.browse_prefix, vars.first_rest), locate_lt);
    if (!entry_in_range(value)) break;
    row_texts(value);
    if (string_len(vars.last_rest) == 0) assign(vars.last_rest, rest_of(value));
    app_call(kAfterDrawRowBack, draw_row);
    assign(row_key(vars.selected_row), value);
    assign(vars.first_rest, rest_of(value));
    if (vars.selected_row == 1) break;
    vars.selected_row -= 1;
  }
  vars.page_number -= 1;
}

bool browse_left_to_add = false;

bool delete_undo_pending() { return last_deleted.pending; }
void delete_undo_forget() { last_deleted.pending = false; }
bool delete_undo() { return undo_delete(); }

namespace {

// "CASA = CASA y la so torna": the entry of the latest Del, as shown.
CountedString deleted_pair_text() {
  CountedString text = cat(shown(string_rtrim(entry_headword_field(last_deleted.entry))), lit(" = "),
                           shown(string_rtrim(entry_translation_field(last_deleted.entry))));
  return last_deleted.has_mirror ? cat(text, lit(" y la so torna")) : text;
}

}  // namespace

CountedString delete_undo_note() { return cat(lit(" Borr\xA2se "), deleted_pair_text(), lit(". F3: desfacelo.")); }

CountedString delete_undone_note() { return cat(lit(" Recuper\xA2se "), deleted_pair_text(), lit(".")); }

void browse_matches() {
  browse_left_to_add = false;
  assign(vars.first_rest, lit(""));
  assign(vars.last_rest, lit(""));
  vars.last_page = 99999;
  vars.page_number = 0;
  vars.translation_width = 20;
  panel_display(3);
  screen_save_slot(3);
  app_call(kAfterBrowseSetup, browse_setup);
  app_call(kAfterBrowseStart, browse_restart);
  if (vars.selected_row == 0) return;
  for (;;) {
    vars.choice_number = 0;
    const int code = read_list_key();
    clear_delete_note();
    switch (code) {
      case kCodeUp: {
        const bool inside = vars.selected_row > 1 && vars.selected_row <= vars.rows_shown;
        redraw_as(vars.normal_attribute, kAfterBarPlain);
        vars.selected_row = inside ? vars.selected_row - 1 : vars.rows_shown;
        redraw_as(vars.selected_attribute, kAfterBarHighlighted);
        break;
      }
      case kCodeShiftF1:
        beep();
        break;
      case kCodeDown: {
        const bool inside = vars.selected_row < 10 && vars.selected_row < vars.rows_shown;
        redraw_as(vars.normal_attribute, kAfterBarPlain);
        vars.selected_row = inside ? vars.selected_row + 1 : 1;
        redraw_as(vars.selected_attribute, kAfterBarHighlighted);
        break;
      }
      case kCodeF4:  // back to step 1: the listing's own field leaves choice_number set
        app_call(kAfterListFromBrowse, list_entries);
        continue;
      case kCodeReturn:
        vars.choice_number = 3;
        break;
      case kCodePgDn:
      case kCodePgUp:
        redraw_as(vars.normal_attribute, kAfterBarPlain);
        app_call(code == kCodePgDn ? kAfterPageForward : kAfterPageBack, code == kCodePgDn ? page_forward : page_back);
        vars.selected_row = 1;
        redraw_as(vars.selected_attribute, kAfterPagingHighlight);
        break;
      case kCodeDel:
        if (dictionary_read_only) {
          beep();
          break;
        }
        delete_selected();
        if (answer_list_active()) answer_list_refresh();
        app_call(kAfterRestartDelete, browse_restart);
        // An emptied list ends: the main screen tells of the delete.
        if (vars.selected_row == 0) return;
        if (last_deleted.pending) show_list_note(delete_undo_note());
        break;
      case kCodeF3: {  // the latest Del comes back, whatever keys came after it
        if (!last_deleted.pending) {
          beep();
          show_list_note(lit(" Nun hai nenguna entrada borrada que tornar."));
          break;
        }
        const bool restored = undo_delete();
        if (answer_list_active()) answer_list_refresh();
        app_call(kAfterRestartDelete, browse_restart);
        if (vars.selected_row == 0) return;
        if (restored) show_list_note(delete_undone_note());
        break;
      }
      case kCodeHome:
        app_call(kAfterRestartHome, browse_restart);
        if (vars.selected_row == 0) return;
        break;
      case kCodeEsc:
        vars.choice_number = 1;
        break;
      case kCodeFormsKey:  // the forms of the entry under the bar, over the list
        show_word_forms();
        break;
      case kCodeSaveKey:  // the entry under the bar among the saved words
        show_list_note(save_list_entry(static_cast<int>(vars.selected_row)));
        break;
      case kCodeF2:  // near spellings only: the typed word is to be added
        if (answer_list_near_only() && dictionary_read_only) {
          beep();
        } else if (answer_list_near_only()) {
          browse_left_to_add = true;
          vars.choice_number = 3;
        }
        break;
      case kCodeEnd:
        vars.choice_number = 2;
        break;
      default:
        break;
    }
    if (page_changed) {
      if (answer_list_active()) answer_list_refresh();
      app_call(kAfterRestartChanged, browse_restart);
      if (vars.selected_row == 0) return;
    }
    if (vars.choice_number >= 1 && vars.choice_number <= 3) {
      last_deleted.pending = false;  // the list is left: its deletes stay
      return;
    }
  }
}
