// table_use in the mode of the directory's choice.
#include "dictionary/table_sharing.h"

#include <string>

#include "dictionary/dictionary_sharing.h"
#include "platform/files.h"

namespace {

std::string directory_of(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

}  // namespace

void table_use_as_chosen(TableDesc* table, ConstCountedString name) {
  // A table that is already open keeps the mode it was opened in.
  if (table->is_open) return;
  const std::string base(reinterpret_cast<const char*>(name + 1), name[0]);
  const std::string directory = directory_of(base);
  const std::string data = base + ".dtc";
  for (;;) {
    const bool shared = sharing_is_on(directory);
    if (shared && !file_exists(data.c_str())) {
      // table->shared is 0 only for the creating round trip; it is set again below before the
      // table is opened to stay.
      table->shared = 0;
      table_use(table, name);
      table_close(table);
    }
    table->shared = shared ? 1 : 0;
    table_use(table, name);
    // There is no limit on rounds: the loop ends only when both readings of the choice agree.
    if (sharing_is_on(directory) == shared) return;
    table_close(table);
  }
}
