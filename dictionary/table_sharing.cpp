// table_use in the mode of the directory's choice.
#include "dictionary/table_sharing.h"

#include <cstring>
#include <string>

#include "dictionary/dictionary_files.h"
#include "dictionary/dictionary_recovery.h"
#include "dictionary/dictionary_sharing.h"
#include "platform/files.h"
#include "runtime/program.h"
#include "tables/table_replace.h"

namespace {

std::string directory_of(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

void check_recovery(const DictionaryRecovery& r) {
  if (!r.ok) error_exit(r.error);
}

// A shared dictionary opened again after a close (the ring gave its slot
// away, a refused compaction): a replacement cut short meanwhile is
// finished before the files opened are used, as at the first open.
void check_reopened(TableDesc* table) {
  if (std::strcmp(table->name, kDictionaryName) != 0 || !table_replace_marked(kWorkTableName)) return;
  table_close(table);
  check_recovery(dictionary_recover_shared());
  table_open_again(table);
}

}  // namespace

void table_use_as_chosen(TableDesc* table, ConstCountedString name) {
  if (table->is_open) return;
  const std::string base(reinterpret_cast<const char*>(name + 1), name[0]);
  const std::string directory = directory_of(base);
  const std::string data = base + ".dtc";
  // The dictionary of the current directory is opened whole: what a
  // program cut short left of a change or a replacement is finished or
  // undone first (dictionary/dictionary_recovery.h).
  const bool dictionary = base == kDictionaryName;
  if (dictionary) table_set_reopen_check(check_reopened);
  for (;;) {
    const bool shared = sharing_is_on(directory);
    if (dictionary && shared) check_recovery(dictionary_recover_shared());
    if (shared && !file_exists(data.c_str())) {
      table->shared = 0;
      table_use(table, name);
      table_close(table);
    }
    table->shared = shared ? 1 : 0;
    table_use(table, name);
    if (sharing_is_on(directory) != shared) {
      table_close(table);
      continue;
    }
    if (!dictionary) return;
    if (shared) {
      // A replacement cut short while this program waited in its open: the
      // files it opened may be an old index beside a new data file.  No
      // replacement starts while this program has the table open.
      if (!table_replace_marked(kWorkTableName)) return;
      table_close(table);
      continue;
    }
    // Open exclusively, the dictionary is this program's own: byte 0 of the
    // index under the name.
    if (!dictionary_left_over()) return;
    const DictionaryRecovery r = dictionary_recover_owned();
    check_recovery(r);
    if (!r.replaced) return;
    table_close(table);  // of files renamed away
  }
}
