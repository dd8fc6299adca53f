// The variable block and the declarations of the dictionary's tables.
#include "app/variables.h"

#include <cstddef>

#include "dictionary/dictionary_table.h"

// Holds the program's single variable block and rebuilds the parts of it that raw restored bytes
// could leave invalid. The two bounds mark what may be overwritten; the settling step then runs
// before any string or table is used, first cutting string lengths, then declaring and linking the
// tables.
DictionaryVariables vars;
FieldDesc entry_field;
FieldDesc entry_field_sequential;
FieldDesc work_entry_field;

static_assert(offsetof(DictionaryVariables, word_castilian) == 0);
// Nothing, not even padding, may follow print_page_number, so its address can serve as the
// exclusive end of the block.
static_assert(offsetof(DictionaryVariables, print_page_number) + sizeof(double) ==
              sizeof(DictionaryVariables));

void* variables_start() { return &vars.word_castilian; }
void* variables_end() { return &vars.print_page_number; }

namespace {

template <std::size_t Size>
void clamp(Byte (&s)[Size]) {
  // Size counts the length byte too: in an 81-byte buffer a restored length of 200 becomes 80, so
  // later reads by length stay inside the array.
  if (s[0] > Size - 1) s[0] = static_cast<Byte>(Size - 1);
}

}  // namespace

void variables_settle() {
  clamp(vars.word_castilian);
  clamp(vars.word_asturian);
  clamp(vars.search_word);
  clamp(vars.translation);
  clamp(vars.direction);
  clamp(vars.message_text);
  clamp(vars.swap_text);
  clamp(vars.returned_word);
  clamp(vars.print_input);
  clamp(vars.browse_prefix);
  clamp(vars.first_rest);
  clamp(vars.last_rest);
  clamp(vars.row_headword);
  clamp(vars.row_translation);
  clamp(vars.row_attribute);
  clamp(vars.normal_attribute);
  clamp(vars.selected_attribute);
  // Each row key carries its own length byte, so each is cut separately.
  for (auto& key : vars.row_keys) clamp(key);
  clamp(vars.key_text);
  clamp(vars.previous_headword);
  clamp(vars.list_headword);
  clamp(vars.list_translation);
  clamp(vars.list_mode);

  dictionary_table_declare(&vars.dictionary, &entry_field, kEntryIndexed);
  dictionary_table_declare(&vars.dictionary_sequential, &entry_field_sequential, kEntryNotIndexed);
  dictionary_table_declare(&vars.work_table, &work_entry_field, kEntryIndexed);
  // Tables are chained in the reverse of their declaration order, the fields below in the same
  // order.
  vars.work_table.next_table = &vars.dictionary_sequential;
  vars.dictionary_sequential.next_table = &vars.dictionary;
  table_list = &vars.work_table;
  entry_field.next_field = &entry_field_sequential;
  entry_field_sequential.next_field = &work_entry_field;
  field_list = &entry_field;
}
