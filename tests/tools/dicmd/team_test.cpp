// A team in one directory: two users of a group (and one outside it), each
// with an umask of their own, as other uids through setpriv (no user is
// added to the machine).  In a setgid directory of mode 2775 the files the
// commands create are the group's, 0660, and stay so through an import and
// a repair by the other user; one who lacks a permission is told which file
// and what is lacking, by dicmd and by crovin, never that it is damaged.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dicmd_fixture.h"

using namespace dicmd_test;
namespace fs = std::filesystem;

namespace {

constexpr int kGroup = 4242;
struct User {
  int uid;
  bool in_group;
  const char* umask;
};
constexpr User kAna{4201, true, "022"}, kBea{4202, true, "077"}, kCarlos{4203, false, "022"};

struct Ran {
  int status;
  std::string out;  // standard output and error
};

// A command line run as the user, in dir, with DIC_HOME=dir.
Ran as(const User& u, const fs::path& dir, const std::string& command) {
  const fs::path out = dir.parent_path() / ("out-" + std::to_string(u.uid));
  const std::string groups = u.in_group ? "--groups=" + std::to_string(kGroup) : "--clear-groups";
  const std::string line = "setpriv --reuid=" + std::to_string(u.uid) + " --regid=" + std::to_string(u.uid) + " " +
                           groups + " sh -c 'umask " + u.umask + "; cd \"" + dir.string() + "\" && DIC_HOME=\"" +
                           dir.string() + "\" " + command + "' > '" + out.string() + "' 2>&1 < /dev/null";
  const int s = std::system(line.c_str());
  return {WIFEXITED(s) ? WEXITSTATUS(s) : -1, read_file(out.string())};
}

class TeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "needs root and setpriv to act as other users";
    // Reachable by the other users: the scratch directory itself is 0700.
    fs::permissions(scratch.path(), fs::perms::all);
    team = scratch.path() / "team";
    fs::create_directory(team);
    ASSERT_EQ(::chown(team.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
    for (const char* name : {"ana.tsv", "bea.tsv"}) {
      std::ofstream(scratch.file(name)) << (name[0] == 'a' ? "casa\tcasa\n" : "perro\tperru\n");
      fs::permissions(scratch.file(name), fs::perms::all);
    }
  }
  static void expect_team_files(const fs::path& dir) {
    for (const char* name : {"DICCIO.dtc", "DICCIO.idx"}) {
      struct stat st {};
      ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
      EXPECT_EQ(st.st_gid, static_cast<gid_t>(kGroup)) << name;
    }
  }
  std::string dicmd_line(const std::string& args) const { return "\"" + bin_path("dicmd") + "\" " + args; }
  ScratchDir scratch;
  fs::path team;
};

TEST_F(TeamTest, TheFilesStayTheGroupsThroughEachUsersWrites) {
  Ran r = as(kAna, team, dicmd_line("import --empty '" + scratch.file("ana.tsv") + "'"));
  ASSERT_EQ(r.status, 0) << r.out;
  expect_team_files(team);
  r = as(kBea, team, dicmd_line("import --empty '" + scratch.file("bea.tsv") + "'"));
  ASSERT_EQ(r.status, 0) << r.out;
  expect_team_files(team);
  r = as(kBea, team, dicmd_line("repair"));
  ASSERT_EQ(r.status, 0) << r.out;
  expect_team_files(team);
  r = as(kAna, team, dicmd_line("look perro"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("PERRO\tPERRU"), std::string::npos) << r.out;
}

// Outside a team's directory a new file has the umask's mode, as any; a
// replacement keeps the mode the user gave the files.
TEST_F(TeamTest, ADirectoryOfOneUserKeepsTheUmasksMode) {
  const fs::path own = scratch.path() / "own";
  fs::create_directory(own);
  ASSERT_EQ(::chown(own.c_str(), kAna.uid, kAna.uid), 0);
  ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
  ASSERT_EQ(as(kAna, own, dicmd_line("import --empty '" + scratch.file("ana.tsv") + "'")).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat((own / "DICCIO.idx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  for (const char* name : {"DICCIO.dtc", "DICCIO.idx"}) ASSERT_EQ(::chmod((own / name).c_str(), 0640), 0);
  ASSERT_EQ(as(kAna, own, dicmd_line("repair")).status, 0);
  ASSERT_EQ(as(kAna, own, dicmd_line("import --empty '" + scratch.file("bea.tsv") + "'")).status, 0);
  for (const char* name : {"DICCIO.dtc", "DICCIO.idx"}) {
    ASSERT_EQ(::stat((own / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
}

// What a refused open says, by the program that meets it.
TEST_F(TeamTest, ARefusedOpenNamesTheFileAndWhatIsLacking) {
  ASSERT_EQ(as(kAna, team, dicmd_line("import --empty '" + scratch.file("ana.tsv") + "'")).status, 0);
  Ran r = as(kCarlos, team, dicmd_line("look casa"));
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("no permission to read DICCIO."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("4203 is not in group 4242"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("damage"), std::string::npos) << r.out;
  // crovin, before zelbra would end with error 14: its box as text.
  r = as(kCarlos, team, "\"" + bin_path("crovin") + "\"");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("no tiene permiso para leer"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("el fichero DICCIO.dtc del diccionario:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("modo rw-rw----"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("4203 no est\u00e1 en el grupo 4242"), std::string::npos) << r.out;

  // Files left as an earlier version made them: the group may not write.
  for (const char* name : {"DICCIO.dtc", "DICCIO.idx"}) ASSERT_EQ(::chmod((team / name).c_str(), 0644), 0);
  r = as(kBea, team, dicmd_line("import --empty '" + scratch.file("bea.tsv") + "'"));
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("no permission to write DICCIO.idx (owner 4201, group 4242, mode rw-r--r--; 4202 is in "
                       "group 4242, which lacks it)"),
            std::string::npos)
      << r.out;
}

// A writer that may not write where it must says where, whose it is and
// what is lacking, and changes nothing: an import or a repair where it may
// not make its new copy of the dictionary (the directory), an import into a
// shared directory whose files it may not write in place.
TEST_F(TeamTest, AWriterThatMayNotWriteNamesWhereAndChangesNothing) {
  const std::string in_group = "4202 is in group 4242, which lacks it)";
  const struct {
    const char* name;
    bool shared;
    mode_t directory, files;
    std::string command;
    std::string said;
  } cases[] = {
      {"import, a directory of another", false, 0755, 0666, "import --empty '" + scratch.file("bea.tsv") + "'",
       "dicmd import: no permission to write " + team.string() + " (owner 4201, group 4242, mode rwxr-xr-x; " +
           in_group + ", the dictionary directory, where the new dictionary is made beside the old; nothing changed\n"},
      {"repair, a directory of another", false, 0755, 0666, "repair",
       "dicmd repair: no permission to write " + team.string() + " (owner 4201, group 4242, mode rwxr-xr-x; " +
           in_group + ", the dictionary directory, where the new dictionary is made beside the old; nothing changed\n"},
      {"shared import, files of another", true, 02775, 0644, "import --empty '" + scratch.file("bea.tsv") + "'",
       "dicmd import: no permission to write DICCIO.dtc (owner 4201, group 4242, mode rw-r--r--; " + in_group +
           "; nothing stored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& e : fs::directory_iterator(team)) fs::remove(e.path());
    ASSERT_EQ(::chown(team.c_str(), kAna.uid, kGroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
    ASSERT_EQ(as(kAna, team, dicmd_line("import --empty '" + scratch.file("ana.tsv") + "'")).status, 0);
    if (c.shared) {
      ASSERT_EQ(as(kAna, team, dicmd_line("share on")).status, 0);
    }
    ASSERT_EQ(::chmod(team.c_str(), c.directory), 0);
    for (const char* name : {"DICCIO.dtc", "DICCIO.idx"}) ASSERT_EQ(::chmod((team / name).c_str(), c.files), 0);
    const std::string before = dictionary_bytes(team);
    const Ran r = as(kBea, team, dicmd_line(c.command));
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(r.out, c.said);
    EXPECT_EQ(dictionary_bytes(team), before);
  }
}

// A dictionary this user may read but not write opens for look-ups: crovin
// lets it through, zelbra says on line 25 that adding and deleting are off
// and changes nothing.
TEST_F(TeamTest, ADictionaryThatCannotBeWrittenOpensForLookUps) {
  ASSERT_EQ(as(kAna, team, dicmd_line("import --empty '" + scratch.file("ana.tsv") + "'")).status, 0);
  for (const char* name : {"DICCIO.dtc", "DICCIO.idx"}) ASSERT_EQ(::chmod((team / name).c_str(), 0644), 0);
  const std::string before = dictionary_bytes(team);
  Ran r = as(kBea, team, "\"" + bin_path("crovin") + "\"");
  EXPECT_EQ(r.status, 0) << r.out;
  const fs::path screens = scratch.path() / "screens";
  const std::string bin = fs::path(bin_path("zelbra")).parent_path().string();
  r = as(kBea, team,
         "PATH=\"" + bin + ":$PATH\" DIC_CONSOLE=headless DIC_HEADLESS_KEYS=\"casa\\r\\e\\e\\e\" "
         "DIC_HEADLESS_SNAPSHOTS=\"" + screens.string() + "\" zelbra");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string shown = read_file(screens.string());
  EXPECT_NE(shown.find("Nam\xA0s pa consultar: DICCIO.dtc nun se pue escribir"), std::string::npos) << shown;
  EXPECT_NE(shown.find("CASA"), std::string::npos) << shown;
  EXPECT_EQ(dictionary_bytes(team), before);
}

}  // namespace
