// Two programs appending to one shared table at the same time: the table
// lock serialises them, so no slot is taken twice, and the free chain left
// by earlier deletes is used up first.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "dictionary/dictionary_sharing.h"
#include "dictionary/table_sharing.h"
#include "platform/byte_lock.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "table_fixture.h"
#include "tests/support/wait_until.h"

namespace {

constexpr int kPerProcess = 150;

TEST(SharedTable, TwoProcessesAppendingNeverTakeTheSameSlot) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 8, 'S'}});
    table_use(t, Text("T"));
    for (int i = 0; i < 20; ++i) record_append(t, {Text("p" + std::to_string(i))});
    for (int n = 2; n <= 20; n += 2) record_delete(t, n);
  }
  std::vector<pid_t> children;
  for (char who : {'A', 'B'}) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      console_use_headless();
      headless_type_when_waiting("\r");
      Schema schema;
      TableDesc* t = schema.table({{'L', 8, 'S'}}, true);
      table_use(t, Text("T"));
      for (int i = 0; i < kPerProcess; ++i) record_append(t, {Text(std::string(1, who) + std::to_string(i))});
      reset_table_layer();
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  Schema schema;
  TableDesc* t = schema.table({{'L', 8, 'S'}});
  table_use(t, Text("T"));
  // 10 live records, 10 reused slots, the rest appended at the end.
  EXPECT_EQ(record_count(t), 20 + 2 * kPerProcess - 10);
  EXPECT_EQ(get_le32(file_bytes("T.dtc").data()), 0);
  std::vector<std::string> records = records_in_order(schema.field(t, 0));
  std::set<std::string> distinct(records.begin(), records.end());
  EXPECT_EQ(distinct.size(), records.size());
  EXPECT_EQ(distinct.count("-"), 0u);
  for (int i = 0; i < kPerProcess; ++i) {
    EXPECT_EQ(distinct.count("A" + std::to_string(i)), 1u);
    EXPECT_EQ(distinct.count("B" + std::to_string(i)), 1u);
  }
  EXPECT_EQ(walk_index(schema.field(t, 0)).size(), records.size());
  table_close(t);
  expect_index_clean("T.idx");
}

// A delete that meets another program's record lock on the entry asks
// again until it is free, letting the index go in between: the lock's
// owner needs the index to release it.
TEST(SharedTable, ADeleteWaitsForAnotherProgramsRecordLock) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 8, 'S'}});
    table_use(t, Text("T"));
    record_append(t, {Text("uno")});
    record_append(t, {Text("dos")});
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t owner = ::fork();
  if (owner == 0) {
    IndexHandle h{};
    if (idx_open(&h, "T.idx", 'S') != kIdxOk) ::_exit(1);
    if (idx_find(&h, 1, "uno", 1, nullptr, 0) != kIdxOk || record_lock_take(&h, 1) != kIdxOk) ::_exit(2);
    if (::write(ready[1], "L", 1) != 1) ::_exit(3);
    // The lock goes once the delete has begun: it holds the table lock (byte
    // 0 of the data file) from before it first meets this record lock until
    // it has deleted the entry.
    if (!test_wait::wait_until([] { return byte_lock_held_in("T.dtc", 0); })) ::_exit(6);
    if (record_lock_release(&h, 1) != kIdxOk) ::_exit(4);
    ::_exit(idx_close(&h) == kIdxOk ? 0 : 5);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  Schema schema;
  TableDesc* t = schema.table({{'L', 8, 'S'}}, true);
  table_use(t, Text("T"));
  record_delete(t, 1);
  int status = 0;
  ::waitpid(owner, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(records_in_order(schema.field(t, 0)), (std::vector<std::string>{"-", "dos"}));
  EXPECT_EQ(walk_index(schema.field(t, 0)), std::vector<std::int32_t>{2});
  ::close(ready[0]);
  ::close(ready[1]);
}

// The directory's choice decides the mode, and a shared table that does
// not exist yet is created (exclusively) all the same; in either mode the
// choice cannot change while the table is open.
TEST(SharedTable, IsOpenedInTheModeTheDirectoryChose) {
  ScratchDir dir;
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    std::filesystem::remove("DICCIO.dtc");
    std::filesystem::remove("DICCIO.idx");
    ASSERT_EQ(sharing_set("", shared, nullptr), SharingResult::kDone);
    EXPECT_EQ(sharing_is_on(""), shared);
    Schema schema;
    TableDesc* t = schema.table({{'L', 8, 'S'}});
    table_use_as_chosen(t, Text("DICCIO"));
    EXPECT_EQ(t->shared, shared ? 1 : 0);
    record_append(t, {Text("uno")});
    EXPECT_EQ(records_in_order(schema.field(t, 0)), std::vector<std::string>{"uno"});
    EXPECT_TRUE(sharing_dictionary_in_use(""));
    std::string why;
    EXPECT_EQ(sharing_set("", !shared, &why), SharingResult::kInUse) << why;
    EXPECT_EQ(sharing_is_on(""), shared);
    table_close(t);
    EXPECT_FALSE(sharing_dictionary_in_use(""));
  }
}

}  // namespace
