// The Linux services crovin stands on: directory search with DOS attributes,
// the current drive from the removable flag, outside programs along PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/dir_search.h"
#include "platform/drive.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// Owns a uniquely named directory for the life of the object and deletes the whole tree at the end
// of the scope. Tests use it both as a place to search and as the root of a made-up system tree.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "launcher-XXXXXX").string();
    // mkdtemp fills in the X's in place, which is why it gets the string's own buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Missing parent directories are created too, so writing "plain/x" also makes the directory
  // "plain".
  void write(const std::string& name, const std::string& text = "") const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name) << text;
  }

 private:
  fs::path path_;
};

// Runs a search to its end and collects name to attribute. The map makes the result independent of
// the order in which the file system lists entries. `s` carries the state from the first call to
// the next ones.
std::map<std::string, int> search_all(const fs::path& directory, const char* pattern, std::uint8_t attributes) {
  std::map<std::string, int> found;
  DirSearch s;
  DirEntry e;
  for (bool more = dir_find_first((directory.string() + "/" + pattern).c_str(), attributes, &s, &e); more;
       more = dir_find_next(&s, &e))
    found[e.name] = e.attribute;
  return found;
}

// Plain files are found whatever the mask is; directories and dot names appear only when their bit
// is asked for. A link is judged by its target, and dirlink shows 30h, which is 10h for a
// directory plus 20h. The dot file has 20h + 02h = 22h. A fifo and a dangling link are neither
// file nor directory and are left out.
TEST(DirSearch, AttributesFollowWhatTheEntryIs) {
  TempDir t;
  t.write("plain/x");
  t.write("FILE.TXT");
  t.write(".hidden");
  fs::create_directory(t.path() / ".hiddendir");
  fs::create_symlink(t.path() / "FILE.TXT", t.path() / "filelink");
  fs::create_directory_symlink(t.path() / "plain", t.path() / "dirlink");
  fs::create_symlink(t.path() / "nothing", t.path() / "dangling");
  ASSERT_EQ(::mkfifo((t.path() / "fifo").c_str(), 0600), 0);

  using Found = std::map<std::string, int>;
  EXPECT_EQ(search_all(t.path(), "*.*", kDirAttrDirectory),
            (Found{{"plain", 0x10}, {"FILE.TXT", 0x20}, {"filelink", 0x20}, {"dirlink", 0x30}}));
  EXPECT_EQ(search_all(t.path(), "*.*", 0), (Found{{"FILE.TXT", 0x20}, {"filelink", 0x20}}));
  Found with_hidden = search_all(t.path(), "*.*", kDirAttrDirectory | kDirAttrHidden);
  EXPECT_EQ(with_hidden[".hidden"], 0x22);
  EXPECT_EQ(with_hidden[".hiddendir"], 0x12);
  // count() is used for names that must be absent, since operator[] would insert them.
  EXPECT_EQ(with_hidden.count("fifo"), 0u);
  EXPECT_EQ(with_hidden.count("dangling"), 0u);
}

// "*.*" also matches names with no dot or with several. "?" needs exactly one character, so S?ARE
// matches SHARE but not SARE.
TEST(DirSearch, PatternsMatchIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "noextension", true}, {"*.*", "a.b.c", true},       {"DICCIO.DTC", "DICCIO.dtc", true},
      {"DICCIO.DTC", "DICCIO.DTCX", false}, {"*.EXE", "share.exe", true}, {"S?ARE.*", "SHARE.EXE", true},
      {"S?ARE.*", "SARE.EXE", false},   {"*.EXE", "SHARE.COM", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dir_name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(DirSearch, UnreadableDirectoryFindsNothing) {
  DirSearch s;
  DirEntry e;
  EXPECT_FALSE(dir_find_first("/no/such/directory/*.*", kDirAttrDirectory, &s, &e));
  dir_search_end(&s);  // harmless on an ended search
}

// A fake /sys: dev/block/<device> links into a tree of disks and partitions.
TEST(Drive, RemovableFlagOfTheDiskOrOfThePartitionsDisk) {
  TempDir t;
  struct stat st;
  ASSERT_EQ(::stat(t.path().c_str(), &st), 0);
  // The link under dev/block is named major:minor, for example "8:17". Using the real device of
  // the temporary directory makes the lookup for its path land in the fake tree.
  std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  struct Case {
    const char* name;
    const char* disk_flag;  // nullptr: no disk entry at all
    bool partition;
    int drive;
  };
  const Case cases[] = {
      {"removable disk", "1\n", false, kDriveA},
      {"partition of a removable disk", "1\n", true, kDriveA},
      {"fixed disk", "0\n", false, kDriveC},
      {"partition of a fixed disk", "0\n", true, kDriveC},
      {"not a block device", nullptr, false, kDriveC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so no flag or link remains from the one before.
    TempDir sys;
    fs::create_directories(sys.path() / "dev/block");
    if (c.disk_flag != nullptr) {
      sys.write("devices/sdb/removable", c.disk_flag);
      fs::path target = sys.path() / "devices/sdb";
      if (c.partition) {
        // The partition's own directory has no `removable` file, so the flag must be found one
        // level up, at the disk.
        sys.write("devices/sdb/sdb1/partition", "1\n");
        target /= "sdb1";
      }
      fs::create_directory_symlink(target, sys.path() / "dev/block" / device);
    }
    EXPECT_EQ(drive_of_path(t.path().c_str(), sys.path().c_str()), c.drive);
  }
}

// Puts two small scripts in a private directory on PATH. echoargs writes each argument followed by
// "|" to the file named by OUT and exits with 7, which lets a test check both the arguments and
// the exit status.
class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("PATH");
    old_path_ = old != nullptr ? old : "";
    fs::create_directories(bin_.path() / "tools");
    write_program("tools/echoargs", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$OUT\"\nexit 7\n");
    // Readable and writable but without the execute bit.
    write_program("tools/notexec", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write);
    setenv("OUT", (bin_.path() / "out").c_str(), 1);
    // The search has to get past a directory that does not exist and an empty element before it
    // reaches the tools.
    setenv("PATH", ("/nowhere::" + (bin_.path() / "tools").string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  void write_program(const std::string& name, const std::string& text,
                     fs::perms perms = fs::perms::owner_all) {
    bin_.write(name, text);
    fs::permissions(bin_.path() / name, perms);
  }
  std::string out() {
    std::ifstream in(bin_.path() / "out");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir bin_;
  std::string old_path_;
};

// The extension .exe is dropped before the search. The argument list leaves out the program name
// and ends with a null pointer, and "two words" arrives as one argument, so no shell splits it.
TEST_F(Process, DosProgramNameStartsTheProgramAlongPath) {
  const char* arguments[] = {"dic.cmp", "two words", nullptr};
  EXPECT_EQ(process_start_program("echoargs.exe", arguments), 7);
  EXPECT_EQ(out(), "dic.cmp|two words|");
  EXPECT_EQ(process_start_program("ECHOARGS.EXE", arguments), kProcessNotStarted);  // names keep their case
  EXPECT_EQ(process_start_program("echoargs", arguments), 7);
}

TEST_F(Process, ProgramsThatCannotBeStarted) {
  const char* none[] = {nullptr};
  EXPECT_EQ(process_start_program("missing.exe", none), kProcessNotStarted);
  EXPECT_EQ(process_start_program("notexec.exe", none), kProcessNotStarted);
  // A name with a directory part is not looked up along PATH.
  EXPECT_EQ(process_find_program("tools/echoargs"), "");
  EXPECT_EQ(process_find_program("a\\b"), "");
  EXPECT_EQ(process_find_program("echoargs"), (bin_.path() / "tools/echoargs").string());
}

// "/nowhere:" ends in an empty element, which is searched as "." and gives "./echoargs".
TEST_F(Process, EmptyPathElementIsTheWorkingDirectory) {
  fs::path old = fs::current_path();
  fs::current_path(bin_.path() / "tools");
  setenv("PATH", "/nowhere:", 1);
  EXPECT_EQ(process_find_program("echoargs"), "./echoargs");
  // The working directory belongs to the whole process and lies inside the tree about to be
  // deleted, so it is put back first.
  fs::current_path(old);
}

// Here the shell does split the words, so "a b" arrives as two arguments. Its exit status is
// passed on, and death by a signal is reported as 128 plus its number: the shell kills itself with
// SIGTERM, 15, giving 143.
TEST_F(Process, CommandLineRunsThroughTheShell) {
  EXPECT_EQ(process_run_command_line("exit 3"), 3);
  EXPECT_EQ(process_run_command_line("echoargs a b; exit $?"), 7);
  EXPECT_EQ(out(), "a|b|");
  EXPECT_EQ(process_run_command_line("kill -TERM $$"), 128 + 15);
}

}  // namespace
