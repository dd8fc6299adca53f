// The replacement protocol on its own: a commit that goes through, and one
// that a refused step stops before or after the marker, told truly by its
// result (in_place) and finished by the roll-forward once the obstacle is
// gone.  The files hold plain bytes: the protocol never reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/error_numbers.h"
#include "tables/table_replace.h"
#include "tests/tables/table_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::vector<Byte> kOldData{'o', 'd'}, kOldIndex{'o', 'i'}, kNewData{'n', 'd'}, kNewIndex{'n', 'i'};

bool exists(const char* name) { return fs::exists(name); }

// The table T and its complete working table W, closed.
void lay_out() {
  write_file("T.dtc", kOldData);
  write_file("T.idx", kOldIndex);
  write_file("W.dtc", kNewData);
  write_file("W.idx", kNewIndex);
}

TEST(TableReplace, ACommitPutsBothFilesInPlaceUnderTheSpellingsThereAre) {
  ScratchDir dir;
  dir.skip_index_check();
  write_file("t.DTC", kOldData);
  write_file("T.idx", kOldIndex);
  write_file("W.dtc", kNewData);
  write_file("W.idx", kNewIndex);
  const ReplaceResult r = table_replace_commit("W", "T");
  EXPECT_TRUE(r.ok()) << r.failure;
  EXPECT_TRUE(r.in_place);
  EXPECT_EQ(file_bytes("t.DTC"), kNewData);
  EXPECT_FALSE(exists("T.dtc"));
  EXPECT_EQ(file_bytes("T.idx"), kNewIndex);
  for (const char* name : {"W.dtc", "W.idx", "W.ok"}) EXPECT_FALSE(exists(name)) << name;
}

// A step refused before the marker leaves the old table, and the working
// files for the caller to delete; one refused after it leaves the new
// table, whose last steps the roll-forward does once they can be done.
TEST(TableReplace, ARefusedStepIsToldAsBeforeOrAfterTheMarker) {
  const struct {
    const char* name;
    const char* blocker;   // a file taken away
    bool directory;        // and a directory with a file in it put there
    bool in_place;
    const char* failure;   // the beginning of the failure's text
  } cases[] = {
      {"a working file is missing", "W.idx", false, false, "syncing W.idx"},
      {"the index cannot be renamed over", "T.idx", true, true, "renaming W.idx over T.idx"},
      {"the data file cannot be renamed over", "T.dtc", true, true, "renaming W.dtc over T.dtc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.skip_index_check();
    lay_out();
    fs::remove(c.blocker);
    if (c.directory) {
      fs::create_directory(c.blocker);
      write_file(std::string(c.blocker) + "/x", {'x'});
    }

    const ReplaceResult r = table_replace_commit("W", "T");
    EXPECT_EQ(r.error, kErrorCopy);
    EXPECT_EQ(r.in_place, c.in_place);
    EXPECT_EQ(r.failure.rfind(c.failure, 0), 0u) << r.failure;
    EXPECT_EQ(table_replace_marked("W"), c.in_place);
    if (!c.in_place) {
      EXPECT_EQ(file_bytes("T.dtc"), kOldData);
      EXPECT_EQ(file_bytes("T.idx"), kOldIndex);
      EXPECT_TRUE(table_replace_clear_leftovers("W").ok());
      EXPECT_FALSE(exists("W.dtc"));
      continue;
    }
    // Marked: the working files are the table now, not leftovers.
    const ReplaceResult cleared = table_replace_clear_leftovers("W");
    EXPECT_TRUE(cleared.ok() && cleared.in_place);
    EXPECT_TRUE(exists("W.idx"));
    EXPECT_FALSE(table_replace_roll_forward("W", "T").ok());  // the obstacle is still there
    fs::remove_all(c.blocker);
    const ReplaceResult finished = table_replace_roll_forward("W", "T");
    EXPECT_TRUE(finished.ok() && finished.in_place) << finished.failure;
    EXPECT_EQ(file_bytes("T.dtc"), kNewData);
    EXPECT_EQ(file_bytes("T.idx"), kNewIndex);
    for (const char* name : {"W.dtc", "W.idx", "W.ok"}) EXPECT_FALSE(exists(name)) << name;
  }
}

// The last step refused: both files are renamed, the new table is in place
// and the result says so.
TEST(TableReplace, AMarkerThatCannotGoLeavesTheNewTableAndSaysSo) {
  ScratchDir dir;
  dir.skip_index_check();
  lay_out();
  fs::create_directory("W.ok");  // stands for the marker, and refuses a delete
  write_file("W.ok/x", {'x'});
  const ReplaceResult r = table_replace_roll_forward("W", "T");
  EXPECT_EQ(r.error, kErrorCopy);
  EXPECT_TRUE(r.in_place);
  EXPECT_EQ(r.failure.rfind("deleting W.ok", 0), 0u) << r.failure;
  EXPECT_EQ(file_bytes("T.dtc"), kNewData);
  EXPECT_EQ(file_bytes("T.idx"), kNewIndex);
}

// A reader that may change nothing takes the working file while the marker
// says it is the table's and it is not renamed yet.
TEST(TableReplace, AReaderTakesTheFileTheTableWillHave) {
  ScratchDir dir;
  dir.skip_index_check();
  lay_out();
  EXPECT_EQ(table_replace_current_file("W", "T", ".dtc"), "T.dtc");
  write_file("W.ok", {});
  EXPECT_EQ(table_replace_current_file("W", "T", ".dtc"), "W.dtc");
  fs::rename("W.dtc", "T.dtc");
  EXPECT_EQ(table_replace_current_file("W", "T", ".dtc"), "T.dtc");
  EXPECT_EQ(table_replace_current_file("W", "T", ".idx"), "W.idx");
  EXPECT_TRUE(table_replace_roll_forward("W", "T").ok());
  EXPECT_EQ(table_replace_current_file("W", "T", ".idx"), "T.idx");
}

}  // namespace
