// A shared dictionary that is closed for a while (the ring of open tables
// gave its slot away, a compaction was refused) and opened again by the
// next record operation: a replacement cut short past its marker while it
// was closed is finished before the files opened are read, as at the first
// open, so the program reads the new dictionary whole and not the old index
// beside a new data file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dictionary/dictionary_table.h"
#include "dictionary/table_sharing.h"
#include "tables/tables.h"
#include "tests/support/counted_text.h"

namespace fs = std::filesystem;

namespace {

// Makes a dictionary of these values in the current directory, exclusively.
void make_dictionary(const std::vector<std::string>& values) {
  TableDesc table{};
  FieldDesc field{};
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table_list = &table;
  field_list = &field;
  table_use(&table, Counted(kDictionaryName));
  for (const std::string& v : values) {
    const Counted text(v);
    record_append(&table, {static_cast<ConstCountedString>(text)});
  }
  table_close(&table);
  table_list = nullptr;
  field_list = nullptr;
}

TEST(SharedReopen, FinishesAReplacementCutShortWhileTheTableWasClosed) {
  const fs::path root = fs::temp_directory_path() / ("dic-reopen-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "new");
  const fs::path before = fs::current_path();
  fs::current_path(root / "new");
  make_dictionary({entry_value('E', "CASA", "CASA"), entry_value('E', "PERRO", "PERRU")});
  fs::current_path(root);
  make_dictionary({entry_value('E', "CASA", "CASA")});
  std::ofstream(root / kShareFileName) << "shared\n";

  TableDesc table{};
  FieldDesc field{};
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table_list = &table;
  field_list = &field;
  table_use_as_chosen(&table, Counted(kDictionaryName));
  ASSERT_TRUE(table.shared);
  EXPECT_EQ(record_count(&table), 1);
  table_close(&table);

  // The new dictionary complete and marked, none of its renames done.
  fs::copy_file(root / "new" / kDictionaryData, root / kWorkData);
  fs::copy_file(root / "new" / kDictionaryIndex, root / kWorkIndex);
  std::ofstream(root / kWorkComplete).close();

  EXPECT_EQ(record_count(&table), 2);
  EXPECT_FALSE(fs::exists(root / kWorkComplete));
  EXPECT_FALSE(fs::exists(root / kWorkData));
  const Counted perro(entry_value('E', "PERRO", "PERRU"));
  record_locate_string(&field, perro, locate_eq);
  EXPECT_EQ(table_status, 0);
  table_close(&table);
  table_list = nullptr;
  field_list = nullptr;
  fs::current_path(before);
  fs::remove_all(root);
}

}  // namespace
