// Declaring, opening, creating, re-opening and closing tables; the ring of
// five; the table lock and the clean-up at the exits; file_copy.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "runtime/program.h"
#include "screen/error_display.h"
#include "table_fixture.h"
#include "tables/table_change.h"
#include "tests/support/lock_waiters.h"
#include "tests/support/wait_until.h"

namespace fs = std::filesystem;

namespace {

struct LayoutCase {
  const char* what;
  std::vector<FieldShape> fields;
  int record_length;
  std::vector<int> offsets;
  std::vector<int> index_numbers;  // 0 for a field without index
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class TableLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TableLayout, RecordLengthOffsetsAndIndexNumbers) {
  ScratchDir dir;
  Schema schema;
  const LayoutCase& c = GetParam();
  TableDesc* t = schema.table(c.fields);
  table_use(t, Text("T"));
  EXPECT_EQ(t->record_length, c.record_length);
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    FieldDesc* f = schema.field(t, static_cast<int>(i));
    EXPECT_EQ(f->offset, c.offsets[i]) << "field " << i;
    if (f->index_kind != 'N') {
      EXPECT_EQ(f->index_number, c.index_numbers[i]) << "field " << i;
    }
  }
  // A new data file is one header slot of zeros and holds no records.
  EXPECT_EQ(file_bytes("T.dtc"), std::vector<Byte>(c.record_length, 0));
  EXPECT_TRUE(fs::exists("T.idx"));
  EXPECT_EQ(record_count(t), 0);
  record_goto(t, 1);
  EXPECT_EQ(table_status, kTableNone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableLayout,
    ::testing::Values(
        LayoutCase{"one date", {{'F', 0, 'N'}}, 9, {1}, {0}},
        LayoutCase{"no fields", {}, 5, {}, {}},
        LayoutCase{"dictionary", {{'L', 36, 'S'}}, 38, {1}, {1}},
        LayoutCase{"one short text", {{'L', 2, 'N'}}, 5, {1}, {0}},
        LayoutCase{"mixed",
                   {{'N', 0, 'N'}, {'L', 10, 'U'}, {'F', 0, 'N'}, {'X', 9, 'N'}, {'L', 3, 'S'}, {'N', 0, 'S'}},
                   1 + 8 + 11 + 8 + 0 + 4 + 8,
                   {1, 9, 20, 28, 28, 32},
                   {0, 1, 0, 0, 2, 3}}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(TableOpen, FieldSizeByType) {
  struct {
    char type;
    int width;
    int size;
  } cases[] = {{'L', 36, 37}, {'L', 0, 1}, {'L', 255, 256}, {'N', 5, 8}, {'F', 5, 8}, {'Q', 5, 0}};
  for (const auto& c : cases) {
    FieldDesc f{};
    f.type = c.type;
    f.width = static_cast<std::uint8_t>(c.width);
    EXPECT_EQ(field_size(&f), c.size) << c.type;
  }
}

TEST(TableOpen, OpeningAnOpenTableChangesNothing) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("ONE"));
  record_append(t, {Text("abc")});
  table_use(t, Text("OTHER"));
  EXPECT_STREQ(t->name, "ONE");
  EXPECT_EQ(t->current_record, 1);
  EXPECT_FALSE(fs::exists("OTHER.dtc"));
  EXPECT_EQ(ring_next, 1);
}

TEST(TableOpen, ExistingFilesAreOpenedWithTheirRecords) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text("T"));
    record_append(t, {Text("abc")});
    record_append(t, {Text("de")});
  }
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("t"));  // the name is found ignoring case
  EXPECT_EQ(records_in_order(schema.field(t, 0)), (std::vector<std::string>{"abc", "de"}));
  expect_index_clean("T.idx");
}

// An open that waits for another holder of the index, which meanwhile puts
// new files in place by renames (as a compaction or an import does), ends
// on the new files, not on the old ones it opened before the wait.
TEST(TableOpen, AWaitEndsOnTheFilesRenamedIntoPlaceMeanwhile) {
  ScratchDir dir;
  for (const auto& [name, values] : std::vector<std::pair<const char*, std::vector<const char*>>>{
           {"T", {"old"}}, {"NEW", {"new", "newer"}}}) {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text(name));
    for (const char* v : values) record_append(t, {Text(v)});
  }
  IndexHandle holder{};
  ASSERT_EQ(idx_open(&holder, "T.idx", 'E'), kIdxOk);
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  std::thread opener([&] { table_use(t, Text("T")); });
  // The files are renamed only once the opener waits on the old index.
  const bool waiting = test_wait::wait_until([] { return test_wait::lock_waited_for("T.idx"); });
  EXPECT_TRUE(waiting) << "the open never waited for the holder";
  ASSERT_EQ(file_rename("NEW.dtc", "T.dtc"), 0);
  ASSERT_EQ(file_rename("NEW.idx", "T.idx"), 0);
  idx_close(&holder);
  opener.join();
  EXPECT_EQ(records_in_order(schema.field(t, 0)), (std::vector<std::string>{"new", "newer"}));
}

// What a crash of the machine can bring back of an emptied journal: its
// first bytes as they were before the emptying, the rest as it stands.
void lose_the_journals_emptying(const char* path) {
  std::string journal;
  {
    std::ifstream in(path, std::ios::binary);
    journal.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GE(journal.size(), 8u);
  ASSERT_EQ(journal.substr(0, 8), std::string(8, '\0'));
  journal.replace(0, 8, "DICJRNL2");
  std::ofstream(path, std::ios::binary) << journal;
}

// The header an exclusive table writes at its close goes through a change
// of its own: when a crash then loses the emptying of the journal (its
// first bytes come back), the journal is that change's, found whole in the
// files, and the table opens as it was closed, not rolled back to before
// its last change.
TEST(TableOpen, TheHeaderWrittenAtTheCloseSurvivesAJournalWhoseEmptyingWasLost) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text("T"));
    table_change_begin(t);
    record_append(t, {Text("abc")});
    ASSERT_TRUE(table_change_commit(t).ok());
    record_append(t, {Text("de")});  // outside a change: the header is left to the close
    ASSERT_TRUE(table_close_written(t));
  }
  ASSERT_NO_FATAL_FAILURE(lose_the_journals_emptying("T.jnl"));
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("T"));
  EXPECT_EQ(records_in_order(schema.field(t, 0)), (std::vector<std::string>{"abc", "de"}));
  table_close(t);
  expect_index_clean("T.idx");
}

// A journal left beside files that are gone is not undone over a table
// made anew under their name: the new table's own writes (an installation
// appends outside any change) are what the next opener finds.
TEST(TableOpen, AJournalOfFilesThatAreGoneIsNotUndoneOverANewTable) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text("T"));
    record_append(t, {Text("old")});
    table_change_begin(t);
    record_append(t, {Text("older")});
    ASSERT_TRUE(table_change_commit(t).ok());
    ASSERT_TRUE(table_close_written(t));
  }
  ASSERT_NO_FATAL_FAILURE(lose_the_journals_emptying("T.jnl"));
  fs::remove("T.dtc");
  fs::remove("T.idx");
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text("T"));
    record_append(t, {Text("new")});
    record_append(t, {Text("newer")});
    ASSERT_TRUE(table_close_written(t));
  }
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("T"));
  EXPECT_EQ(records_in_order(schema.field(t, 0)), (std::vector<std::string>{"new", "newer"}));
  table_close(t);
  expect_index_clean("T.idx");
}

// The files a test leaves before opening, and the exit code of the open.
struct CreationCase {
  const char* what;
  bool shared;
  bool data_file;
  bool index_file;
  int exit_code;
};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.what; }

class TableCreation : public ::testing::TestWithParam<CreationCase> {};

TEST_P(TableCreation, ExitCode) {
  ScratchDir dir;
  const CreationCase& c = GetParam();
  {
    Schema schema;
    table_use(schema.table({{'L', 5, 'S'}}), Text("T"));
  }
  if (!c.data_file) fs::remove("T.dtc");
  if (!c.index_file) fs::remove("T.idx");
  int code = exit_code_of([&] {
    Schema schema;
    table_use(schema.table({{'L', 5, 'S'}}, c.shared), Text("T"));
  });
  EXPECT_EQ(code, c.exit_code);
  if (c.exit_code == 0) {
    EXPECT_TRUE(fs::exists("T.dtc"));
    EXPECT_TRUE(fs::exists("T.idx"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableCreation,
    ::testing::Values(CreationCase{"exclusive_creates_both", false, false, false, 0},
                      CreationCase{"shared_missing_data_file", true, false, false, 14},
                      CreationCase{"index_beside_missing_data_file", false, false, true, 15},
                      CreationCase{"data_file_without_index", false, true, false, 14},
                      CreationCase{"shared_data_file_without_index", true, true, false, 14},
                      CreationCase{"shared_both_present", true, true, true, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TableOpen, IndexFileThatIsNoIndexFileIsError14) {
  ScratchDir dir;
  dir.skip_index_check();
  {
    Schema schema;
    table_use(schema.table({{'L', 5, 'S'}}), Text("T"));
  }
  write_file("T.idx", std::vector<Byte>(4096, 'x'));
  EXPECT_EQ(exit_code_of([] {
              Schema schema;
              table_use(schema.table({{'L', 5, 'S'}}), Text("T"));
            }),
            14);
}

TEST(TableOpen, UseBeforeOpenIsError19) {
  ScratchDir dir;
  EXPECT_EQ(exit_code_of([] {
              Schema schema;
              record_goto(schema.table({{'L', 5, 'S'}}), 1);
            }),
            19);
}

// Six tables T0..T5, each with one record "t<i>".
class Ring : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) tables.push_back(schema.table({{'L', 4, 'S'}}));
  }
  void open(int i) {
    table_use(tables[i], Text("T" + std::to_string(i)));
    if (record_count(tables[i]) == 0) record_append(tables[i], {Text("t" + std::to_string(i))});
  }
  ScratchDir dir;
  Schema schema;
  std::vector<TableDesc*> tables;
};

TEST_F(Ring, SixthOpenClosesTheFirstWhichReopensOnItsCurrentRecord) {
  for (int i = 0; i < 5; ++i) open(i);
  EXPECT_EQ(ring_next, 0);
  open(5);
  EXPECT_EQ(tables[0]->is_open, 0);
  EXPECT_EQ(open_table_ring[0], tables[5]);
  EXPECT_EQ(ring_next, 1);
  // The closed table still has its current record; using it re-opens it in
  // the next slot, which closes T1.
  EXPECT_EQ(tables[0]->current_record, 1);
  EXPECT_EQ(str(field_get_string(schema.field(tables[0], 0))), "t0");
  EXPECT_EQ(tables[0]->is_open, 1);
  EXPECT_EQ(open_table_ring[1], tables[0]);
  EXPECT_EQ(tables[1]->is_open, 0);
  EXPECT_EQ(ring_next, 2);
}

TEST_F(Ring, TableCloseEmptiesItsSlotWithoutMovingRingNext) {
  for (int i = 0; i < 5; ++i) open(i);
  table_close(tables[2]);
  EXPECT_EQ(open_table_ring[2], nullptr);
  EXPECT_EQ(ring_next, 0);
  open(5);
  // Slot 0 is taken in turn, even though slot 2 is empty.
  EXPECT_EQ(open_table_ring[0], tables[5]);
  EXPECT_EQ(tables[0]->is_open, 0);
  EXPECT_EQ(open_table_ring[2], nullptr);
  // The closed table comes back on its next use.
  record_goto(tables[2], 1);
  EXPECT_EQ(table_status, kTableFound);
  EXPECT_EQ(open_table_ring[1], tables[2]);
  EXPECT_EQ(tables[1]->is_open, 0);
}

// A working table is put in place only when its close wrote everything:
// a close that fails is told to whoever asks, and the table is closed all
// the same.
TEST(TableClose, AFailedCloseIsToldAndTheTableIsClosedAllTheSame) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("T"));
  record_append(t, {Text("abc")});
  EXPECT_TRUE(table_close_written(t));
  EXPECT_TRUE(table_close_written(t));  // closed already: nothing to tell
  table_ensure_open(t);
  ASSERT_EQ(::close(t->data_handle), 0);  // the data file's close will fail
  EXPECT_FALSE(table_close_written(t));
  EXPECT_EQ(t->is_open, 0);
  EXPECT_EQ(open_table_ring[1], nullptr);
}

// True when another open file of name finds byte 0 locked.
bool byte0_locked(const char* name) {
  FileHandle f = file_open(name, FileAccess::kReadWrite);
  bool held = byte_lock_test(f, 0) == kByteLockHeld;
  file_close(f);
  return held;
}

TEST(TableLock, NestsOnceThroughLockDepth) {
  ScratchDir dir;
  {
    Schema schema;
    table_use(schema.table({{'L', 5, 'S'}}), Text("T"));
  }
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}}, true);
  table_use(t, Text("T"));
  table_lock(t);
  table_lock(t);
  table_unlock(t);
  EXPECT_TRUE(byte0_locked("T.dtc"));
  table_unlock(t);
  EXPECT_FALSE(byte0_locked("T.dtc"));
  // An exclusive table takes no lock.
  Schema other;
  TableDesc* e = other.table({{'L', 5, 'S'}});
  table_use(e, Text("E"));
  table_lock(e);
  EXPECT_EQ(e->lock_depth, 0);
  EXPECT_FALSE(byte0_locked("E.dtc"));
  table_unlock(e);
}

TEST(TableLock, RefusedLockIs103AndRefusedUnlockIs104) {
  ScratchDir dir;
  {
    Schema schema;
    table_use(schema.table({{'L', 5, 'S'}}), Text("T"));
  }
  auto with_refusal = [](bool lock_first) {
    return exit_code_of([=] {
      Schema schema;
      TableDesc* t = schema.table({{'L', 5, 'S'}}, true);
      table_use(t, Text("T"));
      if (lock_first) table_lock(t);
      byte_lock_simulate_refusal(true);
      if (lock_first)
        table_unlock(t);
      else
        record_goto(t, 1);
    });
  };
  EXPECT_EQ(with_refusal(false), 103);
  EXPECT_EQ(with_refusal(true), 104);
}

TEST(TableLock, ErrorExitReleasesANestedLockBeforeItsKeyWait) {
  ScratchDir dir;
  {
    Schema schema;
    table_use(schema.table({{'L', 5, 'S'}}), Text("T"));
  }
  int code = exit_code_of([] {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}}, true);
    table_use(t, Text("T"));
    table_lock(t);
    table_lock(t);
    // While error_exit waits for its key, another open file finds the lock
    // free: exit 0; held: exit 1.
    headless_on_idle([] { std::_Exit(byte0_locked("T.dtc") ? 1 : 0); });
    screen_connect_runtime();
    error_exit(30);
  }, "");
  EXPECT_EQ(code, 0);
}

TEST(TableLock, ProgramExitClosesEveryTable) {
  ScratchDir dir;
  // After the clean-up an exclusive opener of the index gets byte 0 at once.
  int code = exit_code_of([] {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text("T"));
    record_append(t, {Text("x")});
    runtime_cleanup();
    std::_Exit(t->is_open == 0 && open_table_ring[0] == nullptr && byte0_locked("T.idx") == false ? 0 : 1);
  });
  EXPECT_EQ(code, 0);
}

TEST(FileCopy, CopiesEveryByte) {
  ScratchDir dir;
  std::vector<Byte> bytes(16384 * 2 + 77);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<Byte>(i * 7);
  write_file("a.bin", bytes);
  write_file("b.bin", std::vector<Byte>(100000, 1));  // truncated by the copy
  file_copy(Text("a.bin"), Text("b.bin"));
  EXPECT_EQ(file_bytes("b.bin"), bytes);
  write_file("empty", {});
  file_copy(Text("empty"), Text("c.bin"));
  EXPECT_TRUE(file_bytes("c.bin").empty());
}

TEST(FileCopy, MissingSourceOrTargetDirectoryIsError32) {
  ScratchDir dir;
  write_file("a.bin", {1, 2, 3});
  EXPECT_EQ(exit_code_of([] { file_copy(Text("missing"), Text("b.bin")); }), 32);
  EXPECT_EQ(exit_code_of([] { file_copy(Text("a.bin"), Text("no/such/dir")); }), 32);
}

TEST(FileCopy, ASourceThatCannotBeReadIsError32) {
  ScratchDir dir;
  fs::create_directory("folder");  // opens, but every read fails
  EXPECT_EQ(exit_code_of([] { file_copy(Text("folder"), Text("b.bin")); }), 32);
}

}  // namespace
