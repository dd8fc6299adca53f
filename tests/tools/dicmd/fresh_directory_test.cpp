// The writing commands in a dictionary directory that holds no dictionary
// yet: repair and share on install the word list first, as the
// dictionary's first start does (import's own case is in import_test), and
// an installer that fails leaves the directory as it was, the failure told.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dicmd_fixture.h"

namespace fs = std::filesystem;
using namespace dicmd_test;

namespace {

bool installer_built() { return fs::exists(bin_path("dic.cmp")) && fs::exists(bin_path("descom")); }

TEST(FreshDirectory, WritingCommandsInstallTheWordListFirst) {
  if (!installer_built()) GTEST_SKIP() << "dic.cmp or descom is not built";
  struct Case {
    std::vector<std::string> args;
    const char* said;      // on standard output
    bool installed;        // the word list is there afterwards
    const char* sharing;   // what share status says afterwards
  } cases[] = {
      {{"repair"}, "DICCIO: repaired: ", true, "not shared"},
      {{"share", "on"}, "is shared", true, "shared"},
      {{"share", "on", "--empty"}, "is shared", false, "shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScratchDir scratch;
    const fs::path home = scratch.path() / "dic";  // not made yet either
    const Outcome r = dicmd(home, c.args, "", {}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(fs::exists(home / "DICCIO.dtc"), c.installed);
    if (c.installed) {
      const Outcome casa = dicmd(home, {"look", "-n", "1", "casa"});
      EXPECT_EQ(casa.status, 0) << casa.err;
      EXPECT_EQ(casa.out.rfind("CASA\t", 0), 0u) << casa.out;
      EXPECT_EQ(dicmd(home, {"check"}).status, 0);
    }
    EXPECT_EQ(dicmd(home, {"share", "status"}).out, std::string(c.sharing) + "\n");
  }
  // --empty is for sharing alone.
  ScratchDir scratch;
  const Outcome off = dicmd(scratch.path(), {"share", "off", "--empty"});
  EXPECT_EQ(off.status, 2);
  EXPECT_NE(off.err.find("--empty goes with share on"), std::string::npos) << off.err;
}

// A copy of dicmd beside an installer that fails: each writing command
// into an empty directory ends with exit 5, saying so, and makes nothing
// there (no sharing choice for a dictionary that is not there).
TEST(FreshDirectory, AFailingInstallerLeavesTheDirectoryEmpty) {
  ScratchDir scratch;
  const fs::path bin = scratch.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(bin_path("dicmd"), bin / "dicmd");
  write_file((bin / "dic.cmp").string(), "not an archive");
  write_file((bin / "descom").string(), "#!/bin/sh\necho 'descom: the archive is damaged' >&2\nexit 1\n");
  ::chmod((bin / "descom").c_str(), 0755);
  write_file(scratch.file("in.tsv"), "zzgato\tzzgatu\n");
  const std::vector<std::vector<std::string>> commands = {
      {"repair"}, {"share", "on"}, {"import", scratch.file("in.tsv")}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const fs::path home = scratch.path() / ("dic-" + args[0]);
    fs::create_directories(home);
    std::string line = "cd '" + home.string() + "' && DIC_HOME=. '" + (bin / "dicmd").string() + "'";
    for (const std::string& a : args) line += " '" + a + "'";
    const std::string err = scratch.file("err");
    const int status = std::system((line + " >/dev/null 2>'" + err + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    const std::string said = read_file(err);
    EXPECT_NE(said.find("installing the word list first failed"), std::string::npos) << said;
    for (const char* name : {"DICCIO.dtc", "DICCIO.idx", "DICCIO.shr"})
      EXPECT_FALSE(fs::exists(home / name)) << name;
  }
}

}  // namespace
