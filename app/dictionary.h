// The procedures of the dictionary program zelbra.  They work on the
// variable block (variables.h) and take no arguments: each is called through
// app_call (calls.h).  The flow: dictionary_main opens the dictionary and the
// panel file and runs the two direction screens; RETURN in a word field looks
// the word up (look_up_word), which either opens the list of matching
// entries (browse_matches) or offers to add the word (add_word); F4 lists and
// prints (list_entries); Shift-F1 compacts the dictionary.
#pragma once

#include "runtime/counted_string.h"

// --- program flow and main menu
void dictionary_main(int argc, char** argv);
void direction_screen_castilian();  // returns when TAB leads to the other screen
void direction_screen_asturian();
// Shows message_text on line 25 with its suffix and waits for any key.
void show_message();
// Leaves a note for line 25 of the direction screen: it is shown when the
// screen is drawn next, and stays until a key leaves the word field.  (It
// lives outside the variable block, whose layout the resume file keeps.)
void note_for_main_screen(ConstCountedString text);

// --- word look-up and adding (the checks of a RETURN in a word field are
// the main screen's own)
void look_up_word();
// Set by look_up_word when the user left a list of near spellings with Esc:
// the word stays in its field, to be mended.
extern bool look_up_kept_word;
void add_word();
void ask_translation();
void store_entry();
void store_reverse_entry();

// --- list of matching entries
void browse_matches();
// Set when browse_matches was left with the key that adds the typed word
// (a list of near spellings only).
extern bool browse_left_to_add;
void browse_setup();
void browse_restart();
void draw_row();
void redraw_row();
void page_forward();
void page_back();

// The undo of the latest Del in the list (F3 while the list is open, and on
// the main screen at once when that Del emptied the list): whether one is
// pending, the line-25 notes of the Del and of its undo, putting both
// entries back (true when they went back), and letting it go.
bool delete_undo_pending();
CountedString delete_undo_note();
CountedString delete_undone_note();
bool delete_undo();
void delete_undo_forget();

// --- listing and printing
void list_entries();
void list_header();
void list_footer();
void list_line();
void list_next_row();
void print_entries();
void print_page_header();
void print_entry_line();

// --- the dictionary table
// True when the dictionary opened for look-ups alone (this user may not
// write it); the note for line 25 says so and why.
extern bool dictionary_read_only;
ConstCountedString dictionary_read_only_note();
void dictionary_open();
void compact_dictionary();
