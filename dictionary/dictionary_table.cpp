// Declaration of the dictionary table.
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
