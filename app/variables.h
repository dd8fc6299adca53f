// The dictionary program's variables: one plain block, in a fixed order,
// that the run time can restore from a resume file (its bounds go to
// runtime_start).  Every string is a counted-string buffer of its capacity
// + 1 bytes; every number is a double.  All start empty or zero.
// print_page_number stands right after the block, outside its bounds.
#pragma once

#include "runtime/counted_string.h"
#include "tables/table.h"

// Capacities of the string variables.
inline constexpr int kWordCapacity = 20;
inline constexpr int kLineCapacity = 80;
inline constexpr int kAttributeCapacity = 5;
inline constexpr int kRowKeyCapacity = 40;
inline constexpr int kListHeadwordCapacity = 25;
inline constexpr int kListTranslationCapacity = 20;
inline constexpr int kListRows = 10;

template <int Capacity>
using StringVar = Byte[Capacity + 1];

struct DictionaryVariables {
  // --- main screens and look-up
  StringVar<kWordCapacity> word_castilian;
  StringVar<kWordCapacity> word_asturian;
  StringVar<kWordCapacity> search_word;
  StringVar<kWordCapacity> translation;
  StringVar<1> direction;
  StringVar<kLineCapacity> message_text;
  StringVar<kLineCapacity> swap_text;
  StringVar<kLineCapacity> returned_word;
  double column_translation;
  double column_headword;
  double initial_code;
  StringVar<kLineCapacity> print_input;
  TableDesc dictionary;             // the dictionary table through its index
  TableDesc dictionary_sequential;  // the same in record order, compaction only
  TableDesc work_table;             // compaction's working table
  double choice_number;

  // --- list of matching entries
  StringVar<kLineCapacity> browse_prefix;
  double browse_prefix_length;
  double headword_width;
  double translation_width;
  double row_offset;
  double page_rows;
  double selected_row;
  double rows_shown;
  double page_number;
  double last_page;
  double more_rows;
  StringVar<kLineCapacity> first_rest;
  StringVar<kLineCapacity> last_rest;
  StringVar<kLineCapacity> row_headword;
  StringVar<kLineCapacity> row_translation;
  StringVar<kAttributeCapacity> row_attribute;
  StringVar<kAttributeCapacity> normal_attribute;
  StringVar<kAttributeCapacity> selected_attribute;
  StringVar<kRowKeyCapacity> row_keys[kListRows];  // row_keys[n - 1] for line n
  double typed_number;
  StringVar<kLineCapacity> key_text;

  // --- listing and printing
  double list_row;
  StringVar<kListHeadwordCapacity> previous_headword;
  StringVar<kListHeadwordCapacity> list_headword;
  StringVar<kListTranslationCapacity> list_translation;
  StringVar<1> list_mode;

  // Outside the block given to runtime_start: its address is the block's end.
  double print_page_number;
};

extern DictionaryVariables vars;

// The field descriptors of the three tables (not part of the block).
extern FieldDesc entry_field;             // of vars.dictionary, indexed
extern FieldDesc entry_field_sequential;  // of vars.dictionary_sequential
extern FieldDesc work_entry_field;        // of vars.work_table, indexed

// The two bounds of the block for runtime_start.
void* variables_start();
void* variables_end();

// Puts the variables into their declared state after a resume file may have
// overwritten them: every string's length is cut to its capacity, and the
// three table descriptors and their fields are declared afresh and linked
// into table_list (work_table, dictionary_sequential, dictionary) and
// field_list (entry_field, entry_field_sequential, work_entry_field), so
// that no pointer, handle or open state comes from the file.
void variables_settle();
