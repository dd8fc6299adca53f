// Declaration of the dictionary table and the layout of its entries.
#include "dictionary/dictionary_table.h"

void dictionary_table_declare(TableDesc* table, FieldDesc* field, char index_kind) {
  *table = TableDesc{};
  *field = FieldDesc{};
  table->shared = 0;  // the dictionary's tables are opened exclusively
  table->data_handle = -1;
  field->type = 'L';
  field->width = kEntryWidth;
  field->index_kind = index_kind;
  field->table = table;
}

CountedString dictionary_entry_value(char direction, ConstCountedString headword,
                                     ConstCountedString translation) {
  CountedString value = temp_string();
  int length = 0;
  value[++length] = static_cast<Byte>(direction);
  for (int i = 1; i <= kHeadwordWidth; ++i)
    value[++length] = i <= headword[0] ? headword[i] : ' ';
  for (int i = 1; i <= translation[0] && i <= kTranslationWidth; ++i)
    value[++length] = translation[i];
  value[0] = static_cast<Byte>(length);
  return value;
}
