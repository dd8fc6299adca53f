// The installation proper: one record_append per entry value.
#include "tools/descom/dictionary_install.h"

#include <cstring>

#include "dictionary/dictionary_table.h"
#include "tables/tables.h"

static_assert(kEntryWidth == kEntryMaxLength, "the archive holds values the field can store");

namespace {

// The installer's own declaration records, filled in as the dictionary
// program declares its table.
TableDesc dictionary;
FieldDesc entry_field;

}  // namespace

size_t dictionary_install(const std::vector<EntryValue>& values,
                          const std::function<void(size_t)>& progress) {
  dictionary_table_declare(&dictionary, &entry_field, kEntryIndexed);
  table_list = &dictionary;
  field_list = &entry_field;
  table_use(&dictionary, string_from_text(kDictionaryName));

  Byte value[1 + kEntryWidth];
  size_t done = 0;
  for (const EntryValue& v : values) {
    value[0] = static_cast<Byte>(v.size());
    std::memcpy(value + 1, v.data(), v.size());
    record_append(&dictionary, {ConstCountedString(value)});
    progress(++done);
  }
  const size_t count = static_cast<size_t>(record_count(&dictionary));
  table_close(&dictionary);
  return count;
}
