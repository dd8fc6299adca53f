// The DOS file services and byte locks of the Linux layer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/byte_lock.h"
#include "platform/file_modes.h"
#include "platform/file_sync.h"
#include "platform/files.h"

namespace {

// A scratch directory per test.
class FilesTest : public ::testing::Test {
 protected:
  // Each test gets its own new, empty directory, so names left by another test or a parallel run
  // cannot match the lookups.
  void SetUp() override {
    char tmpl[] = "/tmp/files-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  // Reads through the standard library, not the functions under test, and with the exact spelling.
  // A file that cannot be opened reads as empty.
  static std::vector<unsigned char> read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string dir_;
};

// Opening, deleting and the source of a rename ignore case and take backslashes as separators, but
// creating keeps the given spelling. Two files whose names differ only in case can therefore exist
// side by side, and an exact match is then preferred.
TEST_F(FilesTest, NamesResolveIgnoringCaseAndBackslashes) {
  ASSERT_EQ(mkdir(path("Sub").c_str(), 0755), 0);
  FileHandle f = file_create(path("Sub/DICCIO.dtc").c_str());
  ASSERT_GE(f, 0);
  ASSERT_EQ(file_write(f, "abc", 3), 3);
  ASSERT_EQ(file_close(f), 0);
  struct {
    const char* name;
    bool found;
  } cases[] = {
      {"Sub/DICCIO.dtc", true}, {"Sub/DICCIO.DTC", true}, {"sub/diccio.dtc", true},
      {"SUB\\Diccio.Dtc", true}, {"Sub/DICCIO.idx", false}, {"Other/DICCIO.dtc", false},
  };
  for (const auto& c : cases) {
    std::string p = dir_ + "/" + c.name;
    FileHandle g = file_open(p.c_str(), FileAccess::kRead);
    if (c.found) {
      ASSERT_GE(g, 0) << c.name;
      char buf[4] = {};
      // Four bytes are asked for and three exist, so the read is short and the fourth zero of the
      // buffer ends the string.
      EXPECT_EQ(file_read(g, buf, sizeof buf), 3);
      EXPECT_STREQ(buf, "abc");
      EXPECT_EQ(file_close(g), 0);
    } else {
      EXPECT_EQ(g, kFileNotFound) << c.name;
    }
    EXPECT_EQ(file_exists(p.c_str()), c.found) << c.name;
  }
  // New files are created as spelled, beside the differently cased one.
  FileHandle n = file_create(path("Sub/diccio.DTC").c_str());
  ASSERT_GE(n, 0);
  file_close(n);
  // Still three bytes: had the create matched the older file ignoring case, it would have emptied
  // it.
  EXPECT_EQ(read_all(path("Sub/DICCIO.dtc")).size(), 3u);
  EXPECT_EQ(read_all(path("Sub/diccio.DTC")).size(), 0u);
  // Rename and delete find their source ignoring case.
  EXPECT_EQ(file_delete(path("SUB/DICCIO.dtc").c_str()), 0);  // exact spelling wins: DICCIO.dtc
  // A stream is used because file_exists ignores case and would find diccio.DTC instead.
  EXPECT_FALSE(std::ifstream(path("Sub/DICCIO.dtc")).good());
  EXPECT_TRUE(std::ifstream(path("Sub/diccio.DTC")).good());
  // Only diccio.DTC is left to match by now, so the ignoring-case lookup has one candidate.
  EXPECT_EQ(file_rename(path("sub\\Diccio.dtc").c_str(), path("Sub/AUX.dtc").c_str()), 0);
  EXPECT_TRUE(file_exists(path("Sub/AUX.dtc").c_str()));
  EXPECT_EQ(file_delete(path("Sub/nothing").c_str()), kFileNotFound);
}

TEST_F(FilesTest, PositionedTransfersSeekAndLength) {
  FileHandle f = file_create(path("f").c_str());
  ASSERT_GE(f, 0);
  // Writing 2 bytes at offset 10 of an empty file makes it 12 long, and the skipped bytes 0 to 9
  // read as zeros.
  EXPECT_EQ(file_pwrite(f, "XY", 2, 10), 2);
  EXPECT_EQ(file_length(f), 12);
  char buf[16];
  EXPECT_EQ(file_pread(f, buf, sizeof buf, 0), 12);  // short at the end of the file
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(std::memcmp(buf + 10, "XY", 2), 0);
  EXPECT_EQ(file_pread(f, buf, 4, 100), 0);
  // 12 - 2 = 10. The read of two bytes then moves the position to 12, which the zero seek from the
  // current position reports.
  EXPECT_EQ(file_seek(f, -2, SeekFrom::kEnd), 10);
  EXPECT_EQ(file_read(f, buf, 2), 2);
  EXPECT_EQ(file_seek(f, 0, SeekFrom::kCurrent), 12);
  EXPECT_EQ(file_truncate(f, 4), 0);
  EXPECT_EQ(file_length(f), 4);
  // A position before the start of the file is an error, reported as a negative result.
  EXPECT_LT(file_seek(f, -100, SeekFrom::kStart), 0);
  EXPECT_EQ(file_close(f), 0);
  EXPECT_LT(file_read(f, buf, 1), 0);  // closed
  EXPECT_EQ(file_open(path("ro").c_str(), FileAccess::kReadWrite), kFileNotFound);
}

// Two handles on one file act as two separate owners, even within one process. Ordinary
// per-process POSIX record locks would fail here, because they let the second handle take byte 512
// as well.
TEST_F(FilesTest, ByteLocksBelongToOneOpenFile) {
  std::string p = path("lock");
  FileHandle a = file_create(p.c_str());
  FileHandle b = file_open(p.c_str(), FileAccess::kReadWrite);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(byte_lock_try(a, 512), kByteLockOk);
  EXPECT_EQ(byte_lock_try(a, 512), kByteLockOk);    // again by the same open file
  EXPECT_EQ(byte_lock_try(b, 512), kByteLockHeld);  // another open file, same process
  EXPECT_EQ(byte_lock_test(b, 512), kByteLockHeld);
  EXPECT_EQ(byte_lock_test(a, 512), kByteLockOk);   // not held by another
  EXPECT_EQ(byte_lock_try(a, 512), kByteLockOk);    // the test did not release it
  EXPECT_EQ(byte_lock_try(b, 513), kByteLockOk);    // one byte only
  // Handle a has taken byte 512 three times by now, yet one unlock frees it: locks are not
  // counted.
  EXPECT_EQ(byte_unlock(a, 512), kByteLockOk);
  EXPECT_EQ(byte_lock_test(b, 512), kByteLockOk);
  // The byte must be free before this call, since this single thread could not release it while
  // waiting.
  EXPECT_EQ(byte_lock_wait(b, 512), kByteLockOk);
  EXPECT_EQ(byte_lock_try(a, 512), kByteLockHeld);
  file_close(b);  // closing drops its locks
  EXPECT_EQ(byte_lock_try(a, 512), kByteLockOk);
  // Byte 513 was also held by b, so its close released every lock it had, not only the last one.
  EXPECT_EQ(byte_lock_try(a, 513), kByteLockOk);
  // The seam that plays a file system without locks.
  byte_lock_simulate_refusal(true);
  EXPECT_EQ(byte_lock_try(a, 1), kByteLockUnsupported);
  EXPECT_EQ(byte_lock_wait(a, 1), kByteLockUnsupported);
  EXPECT_EQ(byte_lock_test(a, 1), kByteLockUnsupported);
  EXPECT_EQ(byte_unlock(a, 1), kByteLockUnsupported);
  // The switch takes no handle, so it has to be turned off again before ordinary locking is
  // tested.
  byte_lock_simulate_refusal(false);
  EXPECT_EQ(byte_lock_try(a, 1), kByteLockOk);
  EXPECT_EQ(byte_lock_try(-1, 1), kByteLockError);
  file_close(a);
}


// What stands at a name is opened only as itself: a link is refused and
// never followed (not even created through, when it leads nowhere), and
// what is not a regular file is refused without being read or waited for.
TEST_F(FilesTest, OnlyRegularFilesOpenAndNeverThroughALink) {
  std::ofstream(path("target")) << "private";
  const struct {
    const char* what;
    int open_result;        // file_open and file_create
    int create_new_result;  // file_create_new
  } cases[] = {
      {"link to a file", kFileIsLink, -EEXIST},
      {"link to nowhere", kFileIsLink, -EEXIST},
      {"pipe", kFileNotRegular, -EEXIST},
      {"directory", kFileNotRegular, -EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = path("planted");
    std::filesystem::remove_all(name);
    const std::string what = c.what;
    if (what == "link to a file") std::filesystem::create_symlink(path("target"), name);
    if (what == "link to nowhere") std::filesystem::create_symlink(path("nowhere"), name);
    if (what == "pipe") {
      ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
    }
    if (what == "directory") {
      ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
    }
    EXPECT_EQ(file_open(name.c_str(), FileAccess::kRead), c.open_result);
    EXPECT_EQ(file_open(name.c_str(), FileAccess::kReadWrite), c.open_result);
    EXPECT_EQ(file_create(name.c_str()), c.open_result);
    EXPECT_EQ(file_create_new(name.c_str()), c.create_new_result);
    EXPECT_TRUE(file_is_not_regular(name.c_str()));
    EXPECT_FALSE(file_error_text(c.open_result).empty());
    const std::vector<unsigned char> kept = read_all(path("target"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "private");
    EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
  }
  EXPECT_FALSE(file_is_not_regular(path("target").c_str()));
  // A regular file is emptied by file_create and keeps its mode.
  ASSERT_EQ(::chmod(path("target").c_str(), 0640), 0);
  const FileHandle f = file_create(path("target").c_str());
  ASSERT_GE(f, 0);
  EXPECT_EQ(file_length(f), 0);
  EXPECT_EQ(file_close(f), 0);
  struct stat st {};
  ASSERT_EQ(::stat(path("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Relative names are found in the directory that was anchored, also once
// its name leads to another directory.
TEST_F(FilesTest, RelativeNamesAreFoundInTheAnchoredDirectory) {
  ASSERT_EQ(::mkdir(path("dict").c_str(), 0777), 0);
  std::ofstream(path("dict/WORDS.dtc")) << "first";
  ASSERT_EQ(file_anchor_directory(path("dict").c_str()), 0);
  struct Unanchor {
    ~Unanchor() { file_anchor_directory(nullptr); }
  } unanchor;
  ASSERT_EQ(::rename(path("dict").c_str(), path("moved").c_str()), 0);
  ASSERT_EQ(::mkdir(path("dict").c_str(), 0777), 0);
  std::ofstream(path("dict/WORDS.dtc")) << "planted";
  const FileHandle f = file_open("words.DTC", FileAccess::kRead);
  ASSERT_GE(f, 0);
  char buffer[16] = {};
  EXPECT_EQ(file_read(f, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "first");
  EXPECT_EQ(file_close(f), 0);
  const FileHandle made = file_create_new("NEW.tmp");
  ASSERT_GE(made, 0);
  EXPECT_EQ(file_close(made), 0);
  EXPECT_EQ(file_rename("new.TMP", "NEW.idx"), 0);
  EXPECT_TRUE(file_exists("NEW.idx"));
  EXPECT_TRUE(std::filesystem::exists(path("moved/NEW.idx")));
  EXPECT_EQ(file_delete("WORDS.dtc"), 0);
  EXPECT_FALSE(std::filesystem::exists(path("moved/WORDS.dtc")));
  const std::vector<unsigned char> kept = read_all(path("dict/WORDS.dtc"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "planted");
  EXPECT_FALSE(std::filesystem::exists(path("dict/NEW.idx")));
  // (Back to the working directory for the tests that follow, above.)
}


// The modes a replacement hands on and the syncs of its files take only
// regular files as themselves: a link at either name is refused and its
// target keeps its mode, and a pipe is not waited for.
TEST_F(FilesTest, ModesAndSyncsTakeOnlyRegularFilesNeverThroughALink) {
  const auto mode_of = [this](const char* name) {
    struct stat st {};
    return ::stat(path(name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  for (const char* name : {"private", "old", "new"}) std::ofstream(path(name)) << name;
  ASSERT_EQ(::chmod(path("private").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(path("old").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(path("new").c_str(), 0600), 0);
  std::filesystem::create_symlink(path("private"), path("link"));
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0666), 0);

  EXPECT_EQ(file_copy_mode_and_group(path("old").c_str(), path("link").c_str()), kFileIsLink);
  EXPECT_EQ(mode_of("private"), 0600);
  EXPECT_EQ(file_copy_mode_and_group(path("link").c_str(), path("new").c_str()), kFileIsLink);
  EXPECT_EQ(mode_of("new"), 0600);
  EXPECT_EQ(file_copy_mode_and_group(path("old").c_str(), path("new").c_str()), 0);
  EXPECT_EQ(mode_of("new"), 0640);

  EXPECT_EQ(file_sync(path("link").c_str()), kFileIsLink);
  EXPECT_EQ(file_sync(path("pipe").c_str()), kFileNotRegular);
  EXPECT_EQ(file_sync(path("new").c_str()), 0);
  EXPECT_EQ(directory_sync(dir_.c_str()), 0);

  // A directory made in a team's directory is the team's, and is entered
  // only as itself.
  ASSERT_EQ(::chmod(dir_.c_str(), 0770), 0);
  ASSERT_EQ(directory_create(path("work").c_str()), 0);
  EXPECT_EQ(mode_of("work"), 02770);
  std::filesystem::create_directory_symlink(path("work"), path("work-link"));
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(file_enter_directory(path("work-link").c_str()), kFileIsLink);
  EXPECT_EQ(std::filesystem::current_path(), here);
  EXPECT_EQ(file_enter_directory(path("work").c_str()), 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(path("work")));
  std::filesystem::current_path(here);
}

}  // namespace
