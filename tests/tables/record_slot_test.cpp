// The slot kept after a read of an exclusive table serves the field reads
// that follow, and nothing else: not after an append or delete, not over a
// search value left in the record buffer, and never for a shared table,
// which another program may change between two reads. The copy of an
// exclusive table's data file in memory follows every write through the
// table and is dropped when the file may have changed under its name.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/headless.h"
#include "table_fixture.h"

namespace {

TEST(KeptSlot, ServesTheNextReadOfTheRecordWithoutAFileCall) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  FieldDesc* f = schema.field(t, 0);
  table_use(t, Text("T"));
  record_append(t, {Text("abc")});
  record_goto(t, 1);
  std::uint64_t before = file_system_calls();
  EXPECT_EQ(str(field_get_string(f)), "abc");
  EXPECT_EQ(index_next_record(f), 0);
  EXPECT_EQ(file_system_calls(), before);
}

TEST(KeptSlot, AnAppendOrDeleteIsReadBack) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  FieldDesc* f = schema.field(t, 0);
  table_use(t, Text("T"));
  for (const char* v : {"c", "a", "b"}) record_append(t, {Text(v)});
  // The append takes the slot just deleted (last freed, first reused).
  record_goto(t, 2);
  EXPECT_EQ(str(field_get_string(f)), "a");
  record_delete(t, 2);
  record_append(t, {Text("x")});
  ASSERT_EQ(record_number(t), 2);
  EXPECT_EQ(str(field_get_string(f)), "x");
  EXPECT_EQ(index_next_record(f), 0);  // "x" is the greatest key now
  // A delete of the current record leaves it deleted for the next read.
  record_goto(t, 1);
  EXPECT_EQ(str(field_get_string(f)), "c");
  record_delete(t, 1);
  EXPECT_EQ(exit_code_of([&] { field_get_string(f); }), 21);
  EXPECT_EQ(exit_code_of([&] { index_next_record(f); }), 21);
}

TEST(KeptSlot, ADataFileReplacedWhileTheTableWasClosedIsReadAfresh) {
  ScratchDir dir;
  {
    Schema schema;
    for (const char* name : {"T", "U"}) {
      TableDesc* t = schema.table({{'L', 5, 'S'}});
      table_use(t, Text(name));
      record_append(t, {Text(name[0] == 'T' ? "old" : "new")});
    }
  }
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  FieldDesc* f = schema.field(t, 0);
  table_use(t, Text("T"));
  record_goto(t, 1);
  EXPECT_EQ(str(field_get_string(f)), "old");
  // As a compaction does: the table closed, its data file replaced; the
  // next read opens it again on the same current record (here under the
  // same file descriptor, too).
  table_close(t);
  file_copy(Text("U.dtc"), Text("T.dtc"));
  EXPECT_EQ(str(field_get_string(f)), "new");
}

TEST(KeptSlot, ADataFileCopiedOverWhileTheTableIsOpenIsReadAfresh) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* u = schema.table({{'L', 5, 'S'}});
    table_use(u, Text("U"));
    for (const char* v : {"new", "two"}) record_append(u, {Text(v)});
  }
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  FieldDesc* f = schema.field(t, 0);
  table_use(t, Text("T"));
  record_append(t, {Text("old")});
  record_goto(t, 1);
  EXPECT_EQ(str(field_get_string(f)), "old");
  // The open table's file takes other bytes under the same descriptor.
  file_copy(Text("U.dtc"), Text("T.dtc"));
  record_goto(t, 1);
  EXPECT_EQ(str(field_get_string(f)), "new");
  EXPECT_EQ(record_count(t), 2);
}

TEST(KeptSlot, AFileGrownByAppendsReadsBackEveryRecord) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 36, 'S'}});
  FieldDesc* f = schema.field(t, 0);
  table_use(t, Text("T"));
  record_append(t, {Text("first")});
  record_goto(t, 1);
  EXPECT_EQ(str(field_get_string(f)), "first");  // the file is in memory from here on
  // Well past the first allocation of the copy (4096 bytes); the second
  // half written many slots at a time.
  constexpr int kRecords = 400;
  for (int i = 2; i <= kRecords / 2; ++i) record_append(t, {Text("r" + std::to_string(i))});
  std::vector<Text> batch;
  for (int i = kRecords / 2 + 1; i <= kRecords; ++i) batch.emplace_back("r" + std::to_string(i));
  std::vector<ConstCountedString> counted;
  for (const Text& v : batch) counted.push_back(v.cs());
  record_append_texts(t, counted.data(), counted.size());
  record_delete(t, 7);
  record_append(t, {Text("again")});  // takes slot 7 back
  std::uint64_t before = file_system_calls();
  for (int i = 2; i <= kRecords; ++i) {
    record_goto(t, i);
    ASSERT_EQ(str(field_get_string(f)), i == 7 ? "again" : "r" + std::to_string(i)) << i;
  }
  EXPECT_EQ(record_count(t), kRecords);
  EXPECT_EQ(file_system_calls(), before);  // every read from memory
  // Closed and opened again, the file itself holds the same.
  table_close(t);
  record_goto(t, 7);
  EXPECT_EQ(str(field_get_string(f)), "again");
  record_goto(t, kRecords);
  EXPECT_EQ(str(field_get_string(f)), "r" + std::to_string(kRecords));
}

TEST(KeptSlot, ASearchValueInTheRecordBufferIsNotTakenForTheRecord) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  FieldDesc* f = schema.field(t, 0);
  table_use(t, Text("T"));
  for (const char* v : {"ba", "bz"}) record_append(t, {Text(v)});
  record_goto(t, 2);
  EXPECT_EQ(str(field_get_string(f)), "bz");
  // The search stores "bb" in the record buffer and lands on record 2 again.
  record_locate_string(f, Text("bb"), locate_ge);
  ASSERT_EQ(table_status, kTableFound);
  ASSERT_EQ(record_number(t), 2);
  EXPECT_EQ(str(field_get_string(f)), "bz");
}

TEST(KeptSlot, ASharedTableReadsAnotherProgramsChange) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text("T"));
    for (const char* v : {"c", "a"}) record_append(t, {Text(v)});
  }
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}}, true);
  FieldDesc* f = schema.field(t, 0);
  table_use(t, Text("T"));
  record_goto(t, 1);
  EXPECT_EQ(str(field_get_string(f)), "c");
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Another program: its own descriptors, and slot 1 given a new record.
    console_use_headless();
    headless_type_when_waiting("\r");
    Schema other;
    TableDesc* o = other.table({{'L', 5, 'S'}}, true);
    table_use(o, Text("T"));
    record_delete(o, 1);
    record_append(o, {Text("new")});
    ::_exit(record_number(o) == 1 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(str(field_get_string(f)), "new");
}

}  // namespace
