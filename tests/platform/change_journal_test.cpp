// A change of several files through the rollback journal: what a change
// holds is seen by reads and lengths before it is on disk; a commit puts it
// there and empties the journal; a commit that fails half way leaves the
// journal, whose roll-back puts every old byte and length back, even when
// the journal still holds bytes of a longer change before it.
#include "platform/change_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/uncached_file.h"
#include "tests/support/crafted_journal.h"

namespace fs = std::filesystem;

namespace {

class ChangeJournal : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dic-change-journal-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    put("A.dat", std::string(9000, 'a'));
    put("B.dat", std::string(100, 'b'));
  }
  void TearDown() override {
    change_abandon();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  static std::string text(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, previous_;
};

TEST_F(ChangeJournal, HeldWritesAreSeenThenCommittedWhole) {
  const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
  const FileHandle b = file_open("B.dat", FileAccess::kReadWrite);
  change_begin("T.jnl", {{a, "A.dat"}, {b, "B.dat"}});
  ASSERT_EQ(file_pwrite(a, "XYZ", 3, 4095), 3);   // across a page boundary
  ASSERT_EQ(file_pwrite(b, "tail", 4, 200), 4);   // past the end: a hole of zeros before it
  char got[8] = {};
  EXPECT_EQ(file_pread(a, got, 5, 4094), 5);
  EXPECT_EQ(std::string(got, 5), "aXYZa");
  EXPECT_EQ(file_length(b), 204);
  EXPECT_EQ(file_pread(b, got, 4, 99), 4);
  EXPECT_EQ(std::string(got, 4), std::string("b\0\0\0", 4));
  // Nothing on disk yet.
  EXPECT_EQ(text("A.dat"), std::string(9000, 'a'));
  EXPECT_EQ(text("B.dat").size(), 100u);
  ASSERT_TRUE(change_commit().ok());
  std::string a_now = std::string(9000, 'a');
  a_now.replace(4095, 3, "XYZ");
  EXPECT_EQ(text("A.dat"), a_now);
  EXPECT_EQ(text("B.dat"), std::string(100, 'b') + std::string(100, '\0') + "tail");
  EXPECT_TRUE(fs::exists("T.jnl"));  // kept, emptied, for the next change
  EXPECT_FALSE(change_journal_holds_change("T.jnl"));
  file_close(a);
  file_close(b);
}

TEST_F(ChangeJournal, AbandonedChangeWritesNothing) {
  const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
  change_begin("T.jnl", {{a, "A.dat"}});
  ASSERT_EQ(file_pwrite(a, "XYZ", 3, 0), 3);
  ASSERT_EQ(file_truncate(a, 10), 0);
  EXPECT_EQ(file_length(a), 10);
  change_abandon();
  EXPECT_EQ(file_length(a), 9000);
  EXPECT_EQ(text("A.dat"), std::string(9000, 'a'));
  EXPECT_FALSE(fs::exists("T.jnl"));
  file_close(a);
}

// The second file cannot be written (a descriptor opened for reading), so
// the commit fails after the first file's pages went out, and putting them
// back fails too: the journal keeps the old bytes.  Its roll-back, by the
// files' names, makes both files what they were; the journal then still
// holds the tail of a longer change committed before.
TEST_F(ChangeJournal, AJournalLeftBehindIsRolledBackPastOlderBytes) {
  const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
  change_begin("T.jnl", {{a, "A.dat"}});
  const std::string many(9000, 'm');
  ASSERT_EQ(file_pwrite(a, many.data(), many.size(), 0), static_cast<long>(many.size()));
  ASSERT_TRUE(change_commit().ok());
  const std::string a_before = text("A.dat");
  const std::string b_before = text("B.dat");
  const auto long_journal = fs::file_size("T.jnl");

  const FileHandle b = file_open("B.dat", FileAccess::kRead);
  change_begin("T.jnl", {{a, "A.dat"}, {b, "B.dat"}});
  ASSERT_EQ(file_pwrite(a, "new", 3, 10), 3);
  ASSERT_EQ(file_pwrite(b, "new", 3, 10), 3);
  const ChangeOutcome failed = change_commit();
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.what.find("B.dat"), std::string::npos) << failed.what;
  file_close(b);
  // What the program was left with, whatever it is, is taken back.
  ASSERT_TRUE(change_journal_holds_change("T.jnl"));
  EXPECT_EQ(fs::file_size("T.jnl"), long_journal);  // the short journal over the long one
  bool rolled_back = false;
  ASSERT_TRUE(change_journal_roll_back("T.jnl", &rolled_back).ok());
  EXPECT_TRUE(rolled_back);
  EXPECT_EQ(text("A.dat"), a_before);
  EXPECT_EQ(text("B.dat"), b_before);
  EXPECT_FALSE(change_journal_holds_change("T.jnl"));
  file_close(a);
}

// A journal cut short (its writer died while writing it) never reached the
// files: it is only emptied.
TEST_F(ChangeJournal, AnIncompleteJournalIsOnlyEmptied) {
  const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
  change_begin("T.jnl", {{a, "A.dat"}});
  ASSERT_EQ(file_pwrite(a, "XYZ", 3, 0), 3);
  ASSERT_TRUE(change_commit().ok());
  const std::string a_before = text("A.dat");
  // A journal whose check sum does not match: the first bytes of one, with
  // the rest missing.
  std::string partial(kJournalMagic, sizeof kJournalMagic);
  partial += std::string(8, '\x40');
  put("T.jnl", partial + "rest of it missing");
  ASSERT_TRUE(change_journal_holds_change("T.jnl"));
  bool rolled_back = true;
  ASSERT_TRUE(change_journal_roll_back("T.jnl", &rolled_back).ok());
  EXPECT_FALSE(rolled_back);
  EXPECT_EQ(text("A.dat"), a_before);
  EXPECT_FALSE(change_journal_holds_change("T.jnl"));
  file_close(a);
}

// A journal of another version of the layout (an older build's, left by
// its crash) is neither undone nor emptied: it is reported, and a change
// does not go on over it.
TEST_F(ChangeJournal, AJournalOfAnotherFormatIsReportedAndKept) {
  const std::string a_before = text("A.dat");
  std::string other = crafted_journal("A.dat");
  other[7] = '1';
  put("T.jnl", other);
  ASSERT_TRUE(change_journal_holds_change("T.jnl"));
  bool rolled_back = true;
  const ChangeOutcome o = change_journal_roll_back("T.jnl", &rolled_back);
  EXPECT_EQ(o.error, kChangeOtherFormat);
  EXPECT_NE(o.what.find("T.jnl"), std::string::npos) << o.what;
  EXPECT_FALSE(rolled_back);
  EXPECT_EQ(text("A.dat"), a_before);
  EXPECT_EQ(text("T.jnl"), other);
  const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
  change_begin("T.jnl", {{a, "A.dat"}});
  ASSERT_EQ(file_pwrite(a, "XYZ", 3, 0), 3);
  EXPECT_EQ(change_commit().error, -EBUSY);
  EXPECT_EQ(text("A.dat"), a_before);
  file_close(a);
}

// A commit empties the journal without a sync: a crash of the machine may
// bring it back whole (its first bytes as they were).  Over files that hold
// every page of its change it is only emptied; over files where a page is
// not as the change left it (a crash in the middle of the pages) the old
// bytes go back.
TEST_F(ChangeJournal, AJournalBackAfterItsEmptyingWasLostUndoesOnlyAChangeNotWhole) {
  struct Case {
    const char* what;
    bool spoil_a_page;
  };
  for (const Case c : {Case{"whole", false}, Case{"a page missing", true}}) {
    SCOPED_TRACE(c.what);
    put("A.dat", std::string(9000, 'a'));
    put("B.dat", std::string(100, 'b'));
    const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
    const FileHandle b = file_open("B.dat", FileAccess::kReadWrite);
    change_begin("T.jnl", {{a, "A.dat"}, {b, "B.dat"}});
    ASSERT_EQ(file_pwrite(a, "XYZ", 3, 5000), 3);
    ASSERT_EQ(file_pwrite(b, "tail", 4, 100), 4);
    ASSERT_TRUE(change_commit().ok());
    file_close(a);
    file_close(b);
    std::string a_now = std::string(9000, 'a');
    a_now.replace(5000, 3, "XYZ");
    ASSERT_EQ(text("A.dat"), a_now);
    if (c.spoil_a_page) put("A.dat", std::string(9000, 'a'));
    // The emptying lost: the journal's first bytes are back.
    std::string journal = text("T.jnl");
    ASSERT_FALSE(change_journal_holds_change("T.jnl"));
    journal.replace(0, 8, "DICJRNL2");
    put("T.jnl", journal);
    ASSERT_TRUE(change_journal_holds_change("T.jnl"));
    bool rolled_back = !c.spoil_a_page;
    ASSERT_TRUE(change_journal_roll_back("T.jnl", &rolled_back).ok());
    EXPECT_EQ(rolled_back, c.spoil_a_page);
    EXPECT_EQ(text("A.dat"), c.spoil_a_page ? std::string(9000, 'a') : a_now);
    EXPECT_EQ(text("B.dat"), std::string(100, 'b') + (c.spoil_a_page ? "" : "tail"));
    EXPECT_FALSE(change_journal_holds_change("T.jnl"));
    fs::remove("T.jnl");
  }
}

TEST_F(ChangeJournal, ALinkInPlaceOfTheJournalFailsTheChange) {
  put("victim", "keep");
  fs::create_symlink(dir_ / "victim", "T.jnl");
  const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
  change_begin("T.jnl", {{a, "A.dat"}});
  ASSERT_EQ(file_pwrite(a, "XYZ", 3, 0), 3);
  EXPECT_FALSE(change_commit().ok());
  EXPECT_EQ(text("victim"), "keep");
  EXPECT_EQ(text("A.dat"), std::string(9000, 'a'));
  file_close(a);
}

// A journal finds its files in its own directory by their plain names: the
// writer records them so, and a journal naming anything else is refused
// with nothing written for it.
TEST_F(ChangeJournal, AJournalNamesPlainNamesOfItsOwnDirectoryOnly) {
  put("victim", "not to be touched\n");
  fs::create_directories("sub");
  put("sub/victim", "not to be touched\n");
  for (const std::string& name : {(dir_ / "victim").string(), std::string("../victim"), std::string("sub/victim"),
                                 std::string("sub\\victim"), std::string(".."), std::string("")}) {
    SCOPED_TRACE(name);
    put("T.jnl", crafted_journal(name));
    const ChangeOutcome o = change_journal_roll_back("T.jnl", nullptr);
    EXPECT_EQ(o.error, kChangeForeignName);
    EXPECT_NE(o.what.find("T.jnl"), std::string::npos) << o.what;
    EXPECT_TRUE(change_journal_holds_change("T.jnl"));
    EXPECT_EQ(text("victim"), "not to be touched\n");
    EXPECT_EQ(text("sub/victim"), "not to be touched\n");
  }
  // A plain name is undone, in the journal's directory.
  put("sub/T.jnl", crafted_journal("victim"));
  bool rolled_back = false;
  ASSERT_TRUE(change_journal_roll_back("sub/T.jnl", &rolled_back).ok());
  EXPECT_TRUE(rolled_back);
  EXPECT_EQ(text("sub/victim"), "EVIL!");
  EXPECT_EQ(text("victim"), "not to be touched\n");

  // The writer: a change of files in a directory records their plain
  // names, and rolls back there; a file elsewhere than its journal fails
  // the commit before anything is written.
  fs::remove("T.jnl");
  const FileHandle c = file_open("sub/victim", FileAccess::kReadWrite);
  ASSERT_GE(c, 0);
  change_begin("sub/T.jnl", {{c, "sub/victim"}});
  ASSERT_EQ(file_pwrite(c, "12345", 5, 0), 5);
  ASSERT_TRUE(change_commit().ok());
  EXPECT_EQ(text("sub/victim"), "12345");
  EXPECT_EQ(text("sub/T.jnl").find("sub/"), std::string::npos);
  change_begin("T.jnl", {{c, "sub/victim"}});
  ASSERT_EQ(file_pwrite(c, "67890", 5, 0), 5);
  EXPECT_EQ(change_commit().error, kChangeForeignName);
  EXPECT_EQ(text("sub/victim"), "12345");
  EXPECT_FALSE(change_journal_holds_change("T.jnl"));
  file_close(c);
}

// A change over a file that goes around a client's cache holds its writes
// above that file and commits through it: reads under the change see the
// held bytes, the commit puts them on the disk, and afterwards the file
// still goes around the cache, as before the change; an abandoned change
// leaves it so too.
TEST_F(ChangeJournal, AChangeOverAFileThatBypassesTheCacheKeepsTheBypass) {
  uncached_simulate(true);
  struct Off {
    ~Off() { uncached_simulate(false); }
  } off;
  const FileHandle a = file_open("A.dat", FileAccess::kReadWrite);
  ASSERT_TRUE(file_bypass_client_cache(a));
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    change_begin("T.jnl", {{a, "A.dat"}});
    EXPECT_TRUE(file_bypasses_client_cache(a));
    ASSERT_EQ(file_pwrite(a, "held", 4, 8998), 4);
    char got[6] = {};
    EXPECT_EQ(file_pread(a, got, 6, 8996), 6);
    EXPECT_EQ(std::string(got, 6), "aaheld");
    EXPECT_EQ(file_length(a), 9002);
    if (commit) {
      ASSERT_TRUE(change_commit().ok());
    } else {
      change_abandon();
    }
    EXPECT_TRUE(file_bypasses_client_cache(a));
    EXPECT_EQ(file_length(a), commit ? 9002 : 9000);
    EXPECT_EQ(text("A.dat").size(), commit ? 9002u : 9000u);
  }
  EXPECT_EQ(text("A.dat").substr(8996), "aaheld");
  file_close(a);
}

TEST(ChangeErrorText, NamesTheCause) {
  EXPECT_EQ(change_error_text(-ENOSPC), "the disk is full");
  EXPECT_EQ(change_error_text(-EIO), "an I/O error");
  EXPECT_EQ(change_error_text(-EACCES), "permission denied");
}

}  // namespace
