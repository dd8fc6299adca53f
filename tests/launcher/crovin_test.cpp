// crovin run as a program: its screens, the files it leaves, the programs it
// starts and its exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_lock.h"
#include "platform/files.h"
#include "tests/launcher/crovin_run.h"

namespace {

using crovin_test::Result;
using crovin_test::Scratch;
using crovin_test::Snapshot;
namespace fs = std::filesystem;

// Exactly 63 cells, the width that expect_box compares from column 10: 12 for the start with its
// title, 49 of line, then the corner and a blank. The corners fall on columns 11 and 71, and a
// change to the title's length needs the opposite change to the 49.
const std::string kTopLine = " \xDA\xC4\xC4\xC4 AVISO " + std::string(49, '\xC4') + "\xBF ";
const std::string kMiddleFrame = " \xB3";
const std::string kBottomLine = " \xC0" + std::string(59, '\xC4') + "\xD9 ";

// Screen text is compared as CP850 bytes, so accented letters are written as escapes: A0h is á,
// 82h é, A1h í, A2h ó and A3h ú. The blanks are part of the expectation, since expect_message
// compares the whole length of each string.
const std::vector<std::string> kNotInstalled = {
    "    ATENCION,  el programa se encuentra sin instalar. Se ",
    "   va a proceder a su instalaci\xA2n.                       "};
const std::vector<std::string> kShareMissing = {
    "    ATENCION,  el comando SHARE  no est\xA0 cargado. Es im- ",
    "   prescindible que el SHARE  est\x82 residente para  poder ",
    "   ejecutar sin errores el programa.                     "};
const std::vector<std::string> kFloppy = {
    "    ATENCION,  este programa no puede ejecutarse en  la  ",
    "   unidad A. Copie el contenido del disco a un subdirec-",
    "   torio del disco duro y ejecutelo desde esta unidad.     "};
// The fourth line is all blanks and shares its row with the prompt, so
// SharingMissingAndShareNotFound passes the first three to expect_message and checks the fourth
// row by hand.
const std::vector<std::string> kNotFound = {
    "    No se encuentra el Fichero SHARE.EXE en su disco.Sin ",
    "   este comando es imposible ejecutar el programa.Vea los",
    "   discos de Sistema Operativo y copielo en su disco     ",
    "                                                         "};

// The messages that name the working directory on their third line.
const std::vector<std::string> kLocksRefused = {
    "    ATENCION,  el sistema de ficheros del directorio del ",
    "   diccionario no admite bloqueos de ficheros:",
    "   Reiniciar el equipo no lo arregla. Use un DIC_HOME en",
    "   un disco local, o un montaje de red que admita bloqueos."};
const std::vector<std::string> kNotWritable = {
    "    ATENCION,  no se puede crear ning\xA3n fichero en el  ",
    "   directorio del diccionario:",
    "   Sin escribir en \x82l no se puede instalar ni usar el",
    "   diccionario. Use un DIC_HOME donde se pueda escribir."};
const std::vector<std::string> kScratchNotRegular = {
    "    ATENCION,  $comp es un enlace, o no es un fichero,",
    "   en el directorio del diccionario:",
    "   No lo sigo. Qu\xA1telo (otro usuario pudo ponerlo",
    "   ah\xA1) y vuelva a empezar."};
// 37 cells long, which is the count given to text_at wherever this prompt is compared.
const std::string kEndPrompt = " Pulse una tecla para acabar      ...";

// Takes the message by value, so the shared constant stays as it is. The directory goes in as the
// third line, after a three-blank indent like that of its neighbours; the message needs at least
// two lines for the insert position to exist.
std::vector<std::string> about_directory(std::vector<std::string> message, const std::string& directory) {
  message.insert(message.begin() + 2, "   " + directory);
  return message;
}

const std::string kRefuseLocks = "DIC_TEST_REFUSE_LOCKS=1";

// A directory that not even root can write into while this lives (the
// immutable flag); ok() is false where the file system has no such flag.
class Immutable {
 public:
  // An empty path asks for no freezing: no command is run and ok() stays false. Otherwise ok()
  // follows the exit status of chattr, which also fails when the user lacks the privilege to set
  // the flag.
  explicit Immutable(const fs::path& directory) : directory_(directory) {
    ok_ = !directory_.empty() && std::system(("chattr +i '" + directory_.string() + "' 2>/dev/null").c_str()) == 0;
  }
  ~Immutable() {
    // The flag must go before the directory can be emptied and removed, so an Immutable has to be
    // declared after the Scratch it freezes and is thus destroyed first. The "(void)!" discards a
    // result that the compiler may warn about when it is ignored.
    if (ok_) (void)!std::system(("chattr -i '" + directory_.string() + "'").c_str());
  }
  // A copy would clear the flag when it died, while the first object still counted on it.
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  fs::path directory_;
  bool ok_ = false;
};

// The empty warning box in window (10, 10, 73, 20), attribute 07h, with the
// two beeps of its drawing.
void expect_box(const Snapshot& s) {
  // Columns 10 to 72 are compared, which takes in the blank on either side of the frame, so a box
  // drawn one column off fails here.
  EXPECT_EQ(s.text_at(10, 10, 63), kTopLine);
  for (int row = 11; row <= 19; ++row) {
    // The inside of the rows is left out, because callers use this on boxes that already hold a
    // message and a prompt.
    EXPECT_EQ(s.text_at(row, 10, 2), kMiddleFrame) << "row " << row;
    EXPECT_EQ(s.text_at(row, 71, 2), "\xB3 ") << "row " << row;
    EXPECT_EQ(s.attribute_at(row, 11), 0x07);
  }
  EXPECT_EQ(s.text_at(20, 10, 63), kBottomLine);
  EXPECT_EQ(s.attribute_at(10, 16), 0x07);  // the "A" of AVISO
  EXPECT_EQ(s.attribute_at(20, 40), 0x07);
}

// A message at (3, 2) of the inner window (12, 10, 71, 20): its first line
// from screen column 14, the next ones from column 12, attribute 02h.
void expect_message(const Snapshot& s, const std::vector<std::string>& lines, int first_row = 11,
                    std::uint8_t attribute = 0x02) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Window position (3, 2) in a window whose corner is (12, 10) is screen column 12 + 3 - 1 = 14
    // and row 10 + 2 - 1 = 11. Lines after the first start at the window's left edge, column 12.
    int row = first_row + static_cast<int>(i);
    int column = i == 0 ? 14 : 12;
    EXPECT_EQ(s.text_at(row, column, lines[i].size()), lines[i]) << "row " << row;
    // Four cells in, past the indent, so that the colour is read on a letter: the first line has
    // four blanks and starts its text at column 18, the others have three and show their second
    // letter at column 16.
    EXPECT_EQ(s.attribute_at(row, column + 4), attribute) << "row " << row;
  }
}

// Colour counts as well as text: a cell holding a space in another attribute makes the screen not
// blank.
bool blank_screen(const Snapshot& s) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (s.text_at(row, column, 1) != " " || s.attribute_at(row, column) != 0x07) return false;
  return true;
}

// The order of events is the outline of a run: a "key" for each wait, "run" for a program started,
// and the exit code last. Tests that go on to index the snapshots mostly compare this list with
// ASSERT_EQ first, so that a shorter run stops there.
std::vector<std::string> events(const Result& r) {
  std::vector<std::string> e;
  for (const Snapshot& s : r.snapshots) e.push_back(s.event);
  return e;
}

using Events = std::vector<std::string>;
using Calls = std::vector<std::string>;

// An empty data file is enough to count as installed here, and no key is supplied because no
// question is expected.
TEST(Crovin, InstalledWithWorkingLocksOnlyClearsTheScreen) {
  Scratch t;
  t.write("work/DICCIO.dtc", "");  // the name matches ignoring case
  Result r = t.run("");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(events(r), Events{"exit 0"});
  EXPECT_TRUE(blank_screen(r.snapshots[0]));
  EXPECT_EQ(r.snapshots[0].beeps, 0);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(fs::exists(t.work() / "$comp"));
  EXPECT_FALSE(fs::exists(t.work() / "dic.bat"));
}

TEST(Crovin, NotInstalledRunsDescomWithTheArchiveAndGoesOn) {
  Scratch t;
  Result r = t.run("x");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(events(r), (Events{"key", "run", "exit 0"}));
  const Snapshot& asked = r.snapshots[0];
  expect_box(asked);
  EXPECT_EQ(asked.beeps, 2);
  expect_message(asked, kNotInstalled);
  EXPECT_EQ(asked.text_at(19, 20, 40), " Pulse una tecla para continuar      ...");
  EXPECT_EQ(asked.attribute_at(19, 21), 0x02);
  // The prompt is erased and the installer writes from (10, 8) of the window.
  const Snapshot& running = r.snapshots[1];
  // The prompt filled columns 20 to 59 of row 19. Those 40 cells must be blank again, while the
  // frame at column 11 must have survived the erasing.
  EXPECT_EQ(running.text_at(19, 20, 40), std::string(40, ' '));
  EXPECT_EQ(running.text_at(19, 11, 1), "\xB3");
  // In the window with its corner at (12, 10), position (10, 8) is row 10 + 8 - 1 = 17 and column
  // 12 + 10 - 1 = 21.
  EXPECT_EQ(running.cursor_row, 17);
  EXPECT_EQ(running.cursor_column, 21);
  EXPECT_EQ(r.calls, (Calls{"descom dic.cmp in " + t.work().string()}));
  EXPECT_TRUE(fs::exists(t.work() / "DICCIO.DTC"));
  EXPECT_FALSE(fs::exists(t.work() / "$comp"));
}

// The data there, its index gone: the box says so and asks; S rebuilds the
// index with "dicmd repair" on this directory, N (or the end of input) ends
// with code 1 and runs nothing; a repair that fails is told.
TEST(Crovin, AMissingIndexIsRebuiltWithConsent) {
  struct Case {
    const char* keys;
    const char* repair_exit;
    int exit_code;
    // Tells whether dicmd is to be started, not whether it succeeds: the last case has it true
    // with an exit code of 5.
    bool repaired;
  };
  // "xS" shows that a key which is no answer is passed over and that capitals count. The "x" after
  // "n" or "s" is there for a later key wait, such as the one after a failed repair is reported.
  const Case cases[] = {
      {"s", "0", 0, true},
      {"xS", "0", 0, true},
      {"n" "x", "0", 1, false},
      {"", "0", 1, false},
      {"s" "x", "5", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys \"") + c.keys + "\", repair exits " + c.repair_exit);
    Scratch t;
    // The data file has to hold something here: the empty one used by other tests does not lead to
    // the question about the index.
    t.write("work/DICCIO.dtc", std::string(38, 'x'));
    t.write("stubs/dicmd", "#!/bin/sh\necho \"dicmd $* in $(pwd) for $DIC_HOME\" >> '" +
                               (t.base() / "calls").string() + "'\nexit " + c.repair_exit + "\n");
    // The script has to be executable to be started by name from PATH.
    fs::permissions(t.base() / "stubs/dicmd", fs::perms::owner_all);
    Result r = t.run(c.keys);
    EXPECT_EQ(r.exit_code, c.exit_code);
    ASSERT_FALSE(r.snapshots.empty());
    const std::string asked = r.snapshots[0].screen();
    EXPECT_NE(asked.find("falta el \xA1ndice del diccionario"), std::string::npos) << asked;
    EXPECT_NE(asked.find("(S/N)"), std::string::npos) << asked;
    if (c.repaired)
      EXPECT_EQ(r.calls, (Calls{"dicmd repair in " + t.work().string() + " for " + t.work().string()}));
    else
      EXPECT_TRUE(r.calls.empty());
    if (c.exit_code != 0 && c.repaired) {
      // The literal is split after \xA2 because "d" is a hexadecimal digit: written in one piece,
      // the escape would swallow it.
      EXPECT_NE(r.snapshots.back().screen().find("no se pudo rehacer el \xA1ndice (c\xA2" "digo"),
                std::string::npos)
          << r.snapshots.back().screen();
    }
  }
}

TEST(Crovin, AnInstallerThatCannotStartIsIgnored) {
  Scratch t;
  t.remove_descom_stub();
  Result r = t.run("x");
  EXPECT_EQ(r.exit_code, 0);
  // "run" is recorded although nothing could be started, and no second "key" follows: the failure
  // brings up no message to answer, and the exit code stays 0.
  EXPECT_EQ(events(r), (Events{"key", "run", "exit 0"}));
  EXPECT_TRUE(r.calls.empty());
}

TEST(Crovin, RemovableDiskIsDriveAAndIsRefused) {
  Scratch t;
  struct stat st;
  ASSERT_EQ(::stat(t.work().c_str(), &st), 0);
  // The device number of the file system that holds work/ names its entry under sys/dev/block, so
  // the test writes to the entry for the real device. For device 8:1 the file is
  // sys/dev/block/8:1/removable.
  std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  t.write("sys/dev/block/" + device + "/removable", "1\n");
  Result r = t.run("x", {"DIC_TEST_SYSFS_ROOT=" + (t.base() / "sys").string()});
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(events(r), (Events{"key", "exit 1"}));
  expect_box(r.snapshots[0]);
  expect_message(r.snapshots[0], kFloppy);
  EXPECT_EQ(r.snapshots[0].text_at(19, 20, 37), " Pulse una tecla para acabar      ...");
  // The dictionary is not installed in this tree, so an empty list also shows that the drive is
  // refused before the installer's turn comes.
  EXPECT_TRUE(r.calls.empty());
  EXPECT_FALSE(fs::exists(t.work() / "$comp"));
}

TEST(Crovin, DirectoryWhereNoFileCanBeCreatedIsNamedAndEndsWithCodeOne) {
  struct Case {
    const char* name;
    bool installed;
    bool read_only;  // else "$comp" is a directory
  };
  // A directory at "$comp" is no scratch file: it is refused, named.
  const Case cases[] = {
      {"$comp is a directory, installed", true, false},
      {"$comp is a directory, not installed: no installer", false, false},
      {"read-only directory, installed", true, true},
      {"read-only directory, not installed: no installer", false, true},
  };
  // (An installed dictionary that can be read in a read-only directory
  // opens for look-ups: ADictionaryThatCannotBeWrittenOpensForLookUps.)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch t;
    if (c.installed) t.write("work/DICCIO.DTC", "");
    if (!c.read_only) fs::create_directory(t.work() / "$comp");
    // Freezing comes after the data file is written, since nothing can be created in the directory
    // from here on. For the "$comp" cases the path is empty and this object does nothing.
    Immutable frozen(c.read_only ? t.work() : fs::path());
    if (c.read_only && !frozen.ok()) {
      std::printf("skipped: %s (no immutable flag here)\n", c.name);
      continue;
    }
    // Locks are refused as well, yet the message expected is the one about the directory: failing
    // to create the scratch file is told ahead of any trouble with locks.
    Result r = t.run("x", {kRefuseLocks});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(events(r), (Events{"key", "exit 1"}));
    expect_box(r.snapshots[0]);
    expect_message(r.snapshots[0],
                   about_directory(c.read_only ? kNotWritable : kScratchNotRegular, t.work().string()));
    EXPECT_EQ(r.snapshots[0].text_at(19, 20, 37), kEndPrompt);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.calls.empty());
  }
}

// Another user of the directory may put a link, or a pipe, where the
// scratch file goes: it is refused, named, and nothing is read or written
// through it.
TEST(Crovin, ALinkOrAPipeAtTheScratchFileIsRefusedAndNotFollowed) {
  const struct {
    const char* what;
    const char* target;  // the link's target; none: a pipe
  } cases[] = {{"a link to a private file", "private"}, {"a link to /dev/full", "/dev/full"}, {"a pipe", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch t;
    t.write("work/DICCIO.DTC", "");
    t.write("private", "not to be touched\n");
    if (c.target == nullptr) {
      // A pipe is a trap for a program that simply opens it, because an open for reading alone or
      // writing alone can wait for ever for the other end. The run has to come back with its
      // message instead.
      ASSERT_EQ(::mkfifo((t.work() / "$comp").c_str(), 0666), 0);
    } else {
      // A relative link target is resolved from the link's own directory, work/, so "private" is
      // made absolute under the base; "/dev/full" is used as it is.
      fs::create_symlink(c.target[0] == '/' ? fs::path(c.target) : t.base() / c.target, t.work() / "$comp");
    }
    Result r = t.run("x", {kRefuseLocks});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(events(r), (Events{"key", "exit 1"}));
    expect_message(r.snapshots[0], about_directory(kScratchNotRegular, t.work().string()));
    EXPECT_EQ(t.read("private"), "not to be touched\n");
    // symlink_status looks at the link itself. Asking about the path alone would follow it and
    // test the target, and could not tell whether crovin had removed the link.
    EXPECT_TRUE(fs::exists(fs::symlink_status(t.work() / "$comp")));
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST(Crovin, ScratchFileLeftFromBeforeIsReplacedAndRemoved) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  // The old content is there to show that leftovers of an earlier run do not stop this one, and
  // that the file goes away at the end as a fresh one would.
  t.write("work/$comp", std::string(1000, 'x'));
  Result r = t.run("");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(t.work() / "$comp"));
}

TEST(Crovin, LockHeldByAnotherProgramMeansLocksWork) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  t.write("work/$comp", "");
  FileHandle holder = file_open((t.work() / "$comp").c_str(), FileAccess::kReadWrite);
  ASSERT_GE(holder, 0);
  // The lock is taken by the test's own process and held until file_close after the run, so
  // crovin, a separate process, meets it as another program's. A refusal for that reason must not
  // be taken for a file system without locks.
  ASSERT_EQ(byte_lock_try(holder, 0), kByteLockOk);
  Result r = t.run("");
  file_close(holder);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(events(r), Events{"exit 0"});
  EXPECT_FALSE(fs::exists(t.work() / "$comp"));
}

TEST(Crovin, SharingMissingAndShareNotFound) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  // Two near misses, one with another extension and one with a longer name: neither may be
  // accepted as SHARE.EXE.
  t.write("root/dos/SHARE.COM", "");
  t.write("root/dos/XSHARE.EXE", "");
  Result r = t.run("xx", {kRefuseLocks});
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(events(r), (Events{"key", "key", "exit 1"}));
  const Snapshot& told = r.snapshots[0];
  expect_box(told);
  expect_message(told, kShareMissing);
  EXPECT_EQ(told.text_at(19, 20, 35), " Pulse una tecla para continuar ...");
  const Snapshot& end = r.snapshots[1];
  expect_box(end);
  EXPECT_EQ(end.beeps, 2);
  EXPECT_EQ(end.text_at(11, 16, 33), "Buscando el Fichero SHARE.EXE ...");
  EXPECT_EQ(end.attribute_at(11, 16), 0x07);
  EXPECT_EQ(end.text_at(13, 16, 21), "Fichero no encontrado");
  EXPECT_EQ(end.attribute_at(13, 16), 0x07);
  // Its last, blank line is row 18, where the prompt then goes.
  expect_message(end, {kNotFound[0], kNotFound[1], kNotFound[2]}, 15);
  EXPECT_EQ(end.text_at(15, 12, 2), "  ");
  // The prompt starts at column 20, so columns 12 to 19 of row 18 still show the message's blank
  // last line. Its colour, read at column 15, proves that the line was written and not just left
  // empty.
  EXPECT_EQ(end.text_at(18, 12, 8), std::string(8, ' '));
  EXPECT_EQ(end.text_at(18, 20, 35), " Pulse una tecla para continuar ...");
  EXPECT_EQ(end.attribute_at(18, 15), 0x02);
  EXPECT_FALSE(fs::exists(t.work() / "dic.bat"));
  EXPECT_TRUE(r.calls.empty());
}

// No restart: it cannot make the file system accept locks. The reboot stub
// on PATH records any call.
TEST(Crovin, ShareFoundWithoutBatchWritesThreeLinesAndExplainsAtOnce) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  t.write("root/dos/SHARE.EXE", "");
  // One key for the warning about SHARE and one for the closing message. Where a dic.bat already
  // exists there is a further notice to answer, and those tests send three.
  Result r = t.run("xx", {kRefuseLocks});
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(events(r), (Events{"key", "key", "exit 1"}));
  std::string directory = t.root().string() + "/dos/";
  // The SHARE line is the directory with its final slash and the name without ".EXE"; each line
  // ends in CR LF.
  EXPECT_EQ(t.read("work/dic.bat"), directory + "SHARE\r\ncrovin\r\nzelbra\r\n");
  EXPECT_TRUE(r.calls.empty());
  const Snapshot& told = r.snapshots[1];
  expect_box(told);
  expect_message(told, about_directory(kLocksRefused, t.work().string()));
  EXPECT_EQ(told.text_at(19, 20, 37), kEndPrompt);
  // That notice belongs to the case of an existing dic.bat, where it has its own key wait.
  EXPECT_EQ(told.screen().find("SHARE incluido"), std::string::npos);
  EXPECT_FALSE(fs::exists(t.work() / "dic1.bat"));
}

// The directory's line ends at the frame: a longer name keeps its end,
// shown in CP850.
TEST(Crovin, LongDirectoryNameIsCutToFitTheBox) {
  Scratch t;
  const std::string name = "diccionario-" + std::string(60, 'x') + "-espa\u00F1ol";
  // The directory gets the long name and a link takes its old place, so the Scratch methods still
  // reach it through work() while crovin reports the name behind the link.
  fs::rename(t.work(), t.base() / name);
  fs::create_directory_symlink(t.base() / name, t.work());
  t.write("work/DICCIO.DTC", "");
  t.write("root/SHARE.EXE", "");
  Result r = t.run("xx", {kRefuseLocks});
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(events(r), (Events{"key", "key", "exit 1"}));
  const std::string shown = t.base().string() + "/diccionario-" + std::string(60, 'x') + "-espa\xA4ol";
  const Snapshot& told = r.snapshots[1];
  expect_box(told);
  // The text has 59 cells, columns 12 to 70, before the frame at 71: three for the indent, three
  // for the dots and 53 for the end of the name. The ñ is two bytes in UTF-8 but one in CP850, so
  // the cut is counted on the CP850 form.
  expect_message(told, about_directory(kLocksRefused, "..." + shown.substr(shown.size() - 53)));
}

TEST(Crovin, ShareFoundWithBatchPutsTheShareLineFirstAndKeepsEveryByte) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  t.write("root/dos/SHARE.EXE", "");
  // A line far longer than a 253-byte piece, a NUL byte, a last line
  // without its line end.
  std::string old_batch = "@echo off\r\n" + std::string(700, 'L') + "\r\nrem a\0b\r\ncrovin\r\nzelbra";
  old_batch.insert(old_batch.find("a") + 1, 1, '\0');
  t.write("work/dic.bat", old_batch);
  Result r = t.run("xxx", {kRefuseLocks});
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(events(r), (Events{"key", "key", "key", "exit 1"}));
  std::string share_line = t.root().string() + "/dos/SHARE\r\n";
  EXPECT_EQ(t.read("work/dic.bat"), share_line + old_batch);
  EXPECT_TRUE(r.calls.empty());
  const Snapshot& asked = r.snapshots[1];
  const std::string directory = t.root().string() + "/dos/";
  // The 8 is the length of "Está en " in CP850, where the accented letter takes one byte.
  EXPECT_EQ(asked.text_at(13, 16, 8 + directory.size()), "Est\xA0 en " + directory);
  EXPECT_EQ(asked.text_at(14, 16, 25), "SHARE incluido en DIC.BAT");
  EXPECT_EQ(asked.text_at(19, 20, 35), " Pulse una tecla para continuar ...");
  const Snapshot& told = r.snapshots[2];
  expect_box(told);
  expect_message(told, about_directory(kLocksRefused, t.work().string()));
  EXPECT_EQ(told.text_at(19, 20, 37), kEndPrompt);
  EXPECT_FALSE(fs::exists(t.work() / "dic1.bat"));

  // A second run adds the line a second time.
  r = t.run("xxx", {kRefuseLocks});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(t.read("work/dic.bat"), share_line + share_line + old_batch);
}

TEST(Crovin, BatchNamedInCapitalsIsRewrittenInPlace) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  t.write("root/SHARE.EXE", "");
  t.write("work/DIC.BAT", "zelbra\r\n");
  Result r = t.run("xxx", {kRefuseLocks});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(t.read("work/DIC.BAT"), t.root().string() + "/SHARE\r\nzelbra\r\n");
  // Where file names ignore case, both spellings reach the same file and that is accepted; two
  // distinct files are not. The test for equivalence comes last because it needs files that exist.
  EXPECT_FALSE(fs::exists(t.work() / "dic.bat") && fs::exists(t.work() / "DIC.BAT") &&
               !fs::equivalent(t.work() / "dic.bat", t.work() / "DIC.BAT"));
}

TEST(Crovin, BatchThatCannotBeRewrittenIsLeftAsItWas) {
  struct Case {
    const char* name;
    void (*prepare)(const Scratch&);
  };
  const Case cases[] = {
      {"dic1.bat cannot be created",
       [](const Scratch& t) {
         t.write("work/dic.bat", "zelbra\r\n");
         // A directory of that name makes it impossible to create the file, even for root.
         fs::create_directory(t.work() / "dic1.bat");
       }},
      {"dic.bat cannot be read", [](const Scratch& t) { fs::create_directory(t.work() / "dic.bat"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch t;
    t.write("work/DICCIO.DTC", "");
    t.write("root/SHARE.EXE", "");
    c.prepare(t);
    Result r = t.run("xx", {kRefuseLocks});
    EXPECT_EQ(r.exit_code, 1);
    // A single key wait, though two keys are supplied: after the failure crovin ends without the
    // closing message about locks.
    ASSERT_EQ(events(r), (Events{"key", "exit 1"}));
    EXPECT_EQ(r.snapshots[1].beeps, 3);  // the box's two, then one
    EXPECT_TRUE(r.calls.empty());
    // In the second case dic.bat is a directory and has no bytes to compare.
    if (fs::is_regular_file(t.work() / "dic.bat")) {
      EXPECT_EQ(t.read("work/dic.bat"), "zelbra\r\n");
    }
  }
}

// The directory crovin finds SHARE.EXE in, or "" when it finds none.
std::string found_directory(const Scratch& t) {
  // The answer is read back from the batch file that crovin writes, so the scratch tree must have
  // no dic.bat beforehand: an old one would be taken for a find. The tree must also be set up as
  // installed, or the run would not get as far as the search.
  t.run("xx", {kRefuseLocks});
  if (!fs::exists(t.work() / "dic.bat")) return "";
  std::string batch = t.read("work/dic.bat");
  std::string line = batch.substr(0, batch.find("\r\n"));
  // Cuts the five letters of "SHARE" and keeps the slash: "/tmp/t/root/dos/SHARE" gives
  // "/tmp/t/root/dos/".
  return line.substr(0, line.size() - 5);  // "SHARE"
}

TEST(Crovin, SearchEntersOnlyPlainDirectories) {
  struct Case {
    const char* name;
    void (*prepare)(const Scratch&);
    // Written with its final slash, as found_directory returns it. A nullptr turns into the empty
    // string in the comparison.
    const char* expected;  // below root; nullptr: not found
  };
  const Case cases[] = {
      {"a plain directory, deep",
       [](const Scratch& t) { t.write("root/a/b/c/SHARE.EXE", ""); }, "a/b/c/"},
      {"the name ignoring case", [](const Scratch& t) { t.write("root/dos/share.exe", ""); }, "dos/"},
      {"a link to the file counts as the file",
       [](const Scratch& t) {
         t.write("elsewhere/SHARE.EXE", "");
         fs::create_directories(t.root() / "dos");
         fs::create_symlink(t.base() / "elsewhere/SHARE.EXE", t.root() / "dos/SHARE.EXE");
       },
       "dos/"},
      {"a linked directory is not entered",
       [](const Scratch& t) {
         t.write("elsewhere/SHARE.EXE", "");
         fs::create_directory_symlink(t.base() / "elsewhere", t.root() / "dos");
       },
       nullptr},
      {"a hidden directory is not entered", [](const Scratch& t) { t.write("root/.dos/SHARE.EXE", ""); },
       nullptr},
      {"nothing outside the search root",
       [](const Scratch& t) { t.write("SHARE.EXE", ""); t.write("work/SHARE.EXE", ""); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch t;
    t.write("work/DICCIO.DTC", "");
    c.prepare(t);
    EXPECT_EQ(found_directory(t), c.expected ? t.root().string() + "/" + c.expected : "");
  }
}

// The first SHARE.EXE of a depth-first walk in the order the directories
// list their entries.
std::string first_in_walk(const fs::path& directory) {
  for (const fs::directory_entry& e : fs::directory_iterator(directory)) {
    // is_directory follows links, so the second test is what keeps linked directories out of the
    // walk.
    if (e.is_directory() && !e.is_symlink()) {
      // A subdirectory is searched to its bottom at the moment it is listed. If "p" is listed
      // ahead of a SHARE.EXE beside it, the file found below "p" wins.
      std::string below = first_in_walk(e.path());
      if (!below.empty()) return below;
    } else if (e.path().filename() == "SHARE.EXE") {
      return directory.string() + "/";
    }
  }
  return "";
}

TEST(Crovin, SearchIsDepthFirstInDirectoryOrderAndTheFirstWins) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  for (const char* p : {"root/SHARE.EXE", "root/p/q/SHARE.EXE", "root/p/SHARE.EXE", "root/r/s/t/SHARE.EXE",
                        "root/r/SHARE.EXE", "root/u/v/SHARE.EXE", "root/u/w/x/SHARE.EXE"})
    t.write(p, "");
  // The listing order depends on the file system, so the expected directory is worked out on the
  // same tree and not fixed in the test. crovin writes its files in work/, which leaves the order
  // under root/ undisturbed.
  std::string expected = first_in_walk(t.root());
  // Without this, a walk and a search that both found nothing would agree on "" and pass.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(found_directory(t), expected);
}

// On a terminal: DOS colours in ANSI's order (green 2 stays 2, the frame's
// white 7 stays 7, a blue 1 would be 4), or none with NO_COLOR.
// Standard output in a file: the text of the screen, line by line in
// UTF-8, without the frame and without a terminal code (the terminal's
// stream is in crovin_screen_bytes_test).
TEST(Crovin, IntoAFileTheScreenIsText) {
  Scratch t;
  // With snapshots off, r.out holds what the console draws, and there are no snapshots to look at.
  Result r = t.run("x", {}, false);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  // These two bytes begin the UTF-8 form of the frame's characters, such as E2 94 80 for the
  // horizontal line and E2 94 82 for the vertical one.
  EXPECT_EQ(r.out.find("\xE2\x94"), std::string::npos) << r.out;  // box drawing
  // The line breaks on both sides show that the blanks around the text, there on the screen, are
  // gone from the file.
  EXPECT_NE(r.out.find("\nATENCION,  el programa se encuentra sin instalar. Se\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("instalaci\xC3\xB3n"), std::string::npos);  // CP850 A2h as UTF-8
  // back() needs a string that is not empty, so the test stops here if nothing was written.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
}

}  // namespace
