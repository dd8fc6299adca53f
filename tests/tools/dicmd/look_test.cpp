// dicmd look: prefix look-up in both directions, folding of case and
// accents with exact spellings first, the output forms, the exit codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <filesystem>

#include "dicmd_fixture.h"

using namespace dicmd_test;

namespace {

// Runs dicmd on small dictionaries written into scratch directories and compares its output, error
// stream and exit status with what is expected. The fixture writes its dictionary afresh before
// each of its tests, so a test may damage the files or change their permissions without touching
// the next. LookTiers and Forms write dictionaries of their own, with words picked for the
// analysers. The StartCommand tests go through the dic script instead, by way of the shell, and
// read what was said back from a file.
class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entries are spelt as stored: a-z in capitals, ó and ñ still small. dicmd prints them in
    // capitals, so CAMIóN here is CAMIÓN in the expected output. 'E' entries answer the default
    // direction, 'I' entries answer -a. CASA CASA must stay first, since a test below marks record
    // 1 as deleted.
    write_dictionary(home.path(), {
                                      entry('E', "CASA", "CASA"),
                                      entry('E', "CASA", "HOGAR"),
                                      entry('E', "CASAS", "CASES"),
                                      entry('E', "CAMIONERO", "CAMIONERU"),
                                      entry('E', "CAMIóN", "CAMIóN"),
                                      entry('E', "CAMIóNES", "CAMIONES"),
                                      entry('E', "NIñO", "NEñU"),
                                      entry('E', "NIDO", "NIU"),
                                      entry('E', "ZAGAL", "GUAJE"),
                                      entry('I', "CASA", "CASA"),
                                      entry('I', "GUAJE", "ZAGAL"),
                                      entry('I', "NEñU", "NIñO"),
                                  });
  }
  ScratchDir home;
};

struct LookCase {
  std::vector<std::string> args;
  std::string out;
  int status;
};

TEST_F(LookTest, FindsWhatTheWordBegins) {
  // -n limits the entries for each word, not for the whole command: -n2 with casa and zagal gives
  // two of the three casa entries and then ZAGAL as well. --exact drops what merely begins with
  // the word but still folds; --strict does the reverse, so camion loses CAMIÓN and keeps
  // CAMIONERO. For ñi both hits come from folding, yet neither is marked, because the mark is for
  // the word itself.
  const LookCase cases[] = {
      {{"casa"}, "CASA\tCASA\nCASA\tHOGAR\nCASAS\tCASES\n", 0},
      {{"  Casa  "}, "CASA\tCASA\nCASA\tHOGAR\nCASAS\tCASES\n", 0},
      {{"cas", "-n", "1"}, "CASA\tCASA\n", 0},
      {{"-n2", "casa", "zagal"}, "CASA\tCASA\nCASA\tHOGAR\nZAGAL\tGUAJE\n", 0},
      {{"--exact", "casa"}, "CASA\tCASA\nCASA\tHOGAR\n", 0},
      {{"casa", "zagal"}, "CASA\tCASA\nCASA\tHOGAR\nCASAS\tCASES\nZAGAL\tGUAJE\n", 0},
      // Case and accents folded both ways: the word itself first (marked when
      // only its folding finds it), then what begins with it as typed, then
      // folded.
      {{"camion"}, "CAMIÓN\tCAMIÓN\t(folded)\nCAMIONERO\tCAMIONERU\nCAMIÓNES\tCAMIONES\n", 0},
      {{"camión"}, "CAMIÓN\tCAMIÓN\nCAMIÓNES\tCAMIONES\nCAMIONERO\tCAMIONERU\n", 0},
      // A capital Ó is no stored spelling (only a-z are upper-cased).
      {{"CAMIÓN"}, "CAMIÓN\tCAMIÓN\t(folded)\nCAMIONERO\tCAMIONERU\nCAMIÓNES\tCAMIONES\n", 0},
      {{"nino"}, "NIÑO\tNEÑU\n", 0},
      {{"ñi"}, "NIDO\tNIU\nNIÑO\tNEÑU\n", 0},
      {{"--exact", "camion"}, "CAMIÓN\tCAMIÓN\t(folded)\n", 0},
      {{"--strict", "camion"}, "CAMIONERO\tCAMIONERU\n", 0},
      {{"--strict", "camión"}, "CAMIÓN\tCAMIÓN\nCAMIÓNES\tCAMIONES\n", 0},
      {{"--strict", "nino"}, "", 1},
      // The other direction.
      {{"-a", "casa"}, "CASA\tCASA\n", 0},
      {{"--asturian", "nenu"}, "NEÑU\tNIÑO\n", 0},
      {{"-a", "zagal"}, "", 1},
      // Nothing there.
      {{"casasola"}, "", 1},
      {{"xyz"}, "", 1},
      {{"1abc"}, "", 1},
      {{"casa grande"}, "", 1},
      // Longer than a headword: cut to its 15 characters.
      {{"camioneroxxxxxxyyy"}, "", 1},
  };
  for (const LookCase& c : cases) {
    std::vector<std::string> args = {"look"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = dicmd(home.path(), args);
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args) << "\n" << r.err;
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
  }
}

// The tiers beyond the entries that begin with the word, with the real
// analysers: forms with their lemma and reading, near spellings where
// nothing is found; --strict keeps to the beginning as typed; without the
// analysers' data, one line on stderr names the package and the rest
// answers as before.
TEST(LookTiers, FormsNearSpellingsStrictAndNoData) {
  ScratchDir home;
  write_dictionary(home.path(), {entry('E', "CANTAR", "CANTAR"), entry('E', "TENER", "TENER"),
                                 entry('E', "PERRO", "PERRU"), entry('I', "TENER", "TENER"),
                                 entry('I', "TIENDA", "TIENDA"), entry('E', "ARBOL", "ÁRBOL"),
                                 entry('E', "REPRESENTACIóN", "REPRESENTACIÓN")});
  const LookCase cases[] = {
      // read whole and as typed, and with the accents it lacks
      {{"cantabamos"}, "CANTAR\tCANTAR\t(form of cantar: verb, imperfect indicative, 1st person plural)\n", 0},
      {{"árboles"}, "ARBOL\tÁRBOL\t(form of árbol: noun, masculine, plural)\n", 0},
      {{"representaciones"},
       "REPRESENTACIÓN\tREPRESENTACIÓN\t(form of representación: noun, feminine, plural)\n", 0},
      {{"cantábamos"}, "CANTAR\tCANTAR\t(form of cantar: verb, imperfect indicative, 1st person plural)\n", 0},
      {{"-a", "tien"}, "TENER\tTENER\t(form of tener: verb, present indicative, 3rd person singular)\nTIENDA\tTIENDA\n", 0},
      {{"perrro"}, "PERRO\tPERRU\t(near)\n", 0},
      {{"--strict", "perrro"}, "", 1},
      {{"--strict", "-a", "tien"}, "TIENDA\tTIENDA\n", 0},
      {{"--exact", "-a", "tien"}, "", 1},
  };
  for (const LookCase& c : cases) {
    std::vector<std::string> args = {"look"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = dicmd(home.path(), args);
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args) << "\n" << r.err;
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
    // Nothing found is said in one line; anything found, nothing is said.
    if (c.status == 1) {
      const std::string& word = c.args.back();
      EXPECT_EQ(r.err, "dicmd look: nothing found for \"" + word + "\" in " +
                           (c.args.size() > 2 && c.args[1] == "-a" ? "ast-spa" : "spa-ast") + " (" + c.args[0] + ")\n");
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  const Outcome json = dicmd(home.path(), {"look", "--json", "tengo", "perrro"});
  EXPECT_EQ(json.out,
            "{\"direction\":\"spa-ast\",\"headword\":\"TENER\",\"translation\":\"TENER\",\"match\":\"form\","
            "\"lemma\":\"tener\",\"reading\":\"verb, present indicative, 1st person singular\"}\n"
            "{\"direction\":\"spa-ast\",\"headword\":\"PERRO\",\"translation\":\"PERRU\",\"match\":\"near\"}\n");

  const Outcome off = dicmd(home.path(), {"look", "tengo", "perr"}, "", {"DIC_WORD_FORMS_DIR=/nonexistent"});
  EXPECT_EQ(off.out, "TENER\tTENER\t(near)\nPERRO\tPERRU\n");
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(std::count(off.err.begin(), off.err.end(), '\n'), 1) << off.err;
  EXPECT_NE(off.err.find("apertium-spa-ast"), std::string::npos) << off.err;
}

// dicmd forms: the generators' forms of a headword (or of the lemma of a
// form) beside its translation's, one block an entry.
TEST(Forms, BothLanguagesSideBySide) {
  ScratchDir home;
  write_dictionary(home.path(), {entry('E', "CANTAR", "CANTAR"), entry('E', "CASA", "CASA"),
                                 entry('E', "CASA", "HOGAR GRANDE"), entry('I', "TENER", "TENER"),
                                 entry('E', "AGUILA", "ÁGUILA")});
  const Outcome cantar = dicmd(home.path(), {"forms", "cantábamos"});
  EXPECT_EQ(cantar.status, 0) << cantar.err;
  EXPECT_EQ(cantar.out.rfind("CANTAR\tCANTAR\nverb, infinitive\tcantar\tcantar\n", 0), 0u) << cantar.out;
  EXPECT_NE(cantar.out.find("\nverb, present indicative, 2nd person singular\tcantas\tcantes\n"), std::string::npos);
  const Outcome casa = dicmd(home.path(), {"forms", "casa"});
  EXPECT_EQ(casa.out,
            "CASA\tCASA\nnoun, feminine, singular\tcasa\tcasa\nnoun, feminine, plural\tcasas\tcases\n\n"
            "CASA\tHOGAR GRANDE\nnoun, feminine, singular\tcasa\t\nnoun, feminine, plural\tcasas\t\n");
  const Outcome tien = dicmd(home.path(), {"forms", "-a", "tien"});
  EXPECT_NE(tien.out.find("\nverb, present indicative, 3rd person singular\ttien\ttiene\n"), std::string::npos)
      << tien.out;
  // A headword stored with a plain initial, looked up with its accent.
  const Outcome aguila = dicmd(home.path(), {"forms", "águila"});
  EXPECT_EQ(aguila.out,
            "AGUILA\tÁGUILA\nnoun, feminine, singular\táguila\táguila\nnoun, feminine, plural\táguilas\táguiles\n")
      << aguila.err;
  const Outcome none = dicmd(home.path(), {"forms", "perro"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "dicmd forms: nothing found for \"perro\" in spa-ast: no entry of that word or of a lemma of it\n");
  const Outcome off = dicmd(home.path(), {"forms", "casa"}, "", {"DIC_WORD_FORMS_DIR=/nonexistent"});
  EXPECT_EQ(off.status, 5);
  EXPECT_EQ(std::count(off.err.begin(), off.err.end(), '\n'), 1) << off.err;
  EXPECT_NE(off.err.find("apertium-spa-ast"), std::string::npos) << off.err;
}

TEST_F(LookTest, JsonGivesOneObjectALine) {
  const Outcome r = dicmd(home.path(), {"look", "--json", "-a", "neñu"});
  // The small ñ as typed is the stored spelling, hence exact and not folded, though the headword
  // is printed with a capital Ñ.
  EXPECT_EQ(r.out, "{\"direction\":\"ast-spa\",\"headword\":\"NEÑU\",\"translation\":\"NIÑO\",\"match\":\"exact\"}\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(LookTest, ALongHeadwordIsMatchedOnItsFifteenCharacters) {
  ScratchDir other;
  // ANTICONSTITUCIO is the first 15 of the 18 letters typed. The cut word equals the headword, so
  // the entry carries no mark.
  write_dictionary(other.path(), {entry('E', "ANTICONSTITUCIO", "ANTICONSTITUCIONAL")});
  const Outcome r = dicmd(other.path(), {"look", "anticonstitucional"});
  EXPECT_EQ(r.out, "ANTICONSTITUCIO\tANTICONSTITUCIONAL\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(LookTest, BadCommandLinesAreUsageErrors) {
  // These lists hold the command name too, since peek tests an unknown one. The bytes ff fe are
  // not valid UTF-8, an empty or blank word leaves nothing to look up, and -n does not take 0.
  const std::vector<std::vector<std::string>> cases = {
      {"look"},
      {"look", "-n", "many", "casa"},
      {"look", "--colour", "casa"},
      {"look", "-n"},
      {"look", "\xff\xfe"},
      {"look", ""},
      {"look", " "},
      {"look", "-n", "0", "casa"},
      {"peek", "casa"},
  };
  for (const auto& args : cases) {
    const Outcome r = dicmd(home.path(), args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    // One line that says what failed.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("dicmd", 0), 0u) << r.err;
  }
}

TEST_F(LookTest, HelpListsOptionsAndExitCodes) {
  const Outcome r = dicmd(home.path(), {"look", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"--asturian", "--exact", "--strict", "--json", "-n N", "Exit codes", "3  "})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  const Outcome overview = dicmd(home.path(), {"--help"});
  for (const char* command : {"look", "export", "import", "check", "repair"}) {
    EXPECT_NE(overview.out.find(std::string("  ") + command), std::string::npos) << command;
    // Every command's own help, with the exit codes, changing nothing.
    const std::string before = dictionary_bytes(home.path());
    const Outcome help = dicmd(home.path(), {command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("Usage: dicmd ") + command, 0), 0u) << help.out;
    for (const char* code : {"0  ", "1  ", "2  ", "3  ", "4  ", "5  "})
      EXPECT_NE(help.out.find(code), std::string::npos) << command << " " << code;
    EXPECT_EQ(dictionary_bytes(home.path()), before) << command;
  }
}

TEST_F(LookTest, AMissingDictionaryIsAFailureNotANothingFound) {
  ScratchDir empty;
  const Outcome r = dicmd(empty.path(), {"look", "casa"});
  // Exit code 1 would say that the word is not in the dictionary; 5 says that there was none to
  // search.
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("DICCIO.dtc"), std::string::npos) << r.err;
}

TEST_F(LookTest, AnEntryNamingADeletedRecordIsDamage) {
  // Record 1 (CASA CASA) marked free behind the index's back.
  std::string data = read_file(home.file("DICCIO.dtc"));
  data[38] = static_cast<char>(0xFF);
  write_file(home.file("DICCIO.dtc"), data);
  const Outcome r = dicmd(home.path(), {"look", "casa"});
  EXPECT_EQ(r.status, 4) << r.err;
  // CASA HOGAR is an intact entry for the same word, but it is not printed either once damage is
  // met.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
}

TEST_F(LookTest, ReadsADictionaryItMayNotWrite) {
  // Reading is all that is left on both files, so for an ordinary user an open for writing would
  // be refused. A look-up must not ask for one.
  std::filesystem::permissions(home.file("DICCIO.dtc"), std::filesystem::perms::owner_read);
  std::filesystem::permissions(home.file("DICCIO.idx"), std::filesystem::perms::owner_read);
  const std::string before = dictionary_bytes(home.path());
  const Outcome r = dicmd(home.path(), {"look", "zagal"});
  EXPECT_EQ(r.out, "ZAGAL\tGUAJE\n");
  EXPECT_EQ(dictionary_bytes(home.path()), before);
}

}  // namespace

namespace {

TEST(StartCommand, HandsACommandToDicmd) {
  ScratchDir home;
  write_dictionary(home.path(), {entry('E', "CASA", "CASA")});
  const std::string build = std::filesystem::path(bin_path("dicmd")).parent_path().parent_path().string();
  const std::string command = "DIC_NO_BUILD=1 DIC_BUILD_DIR='" + build + "' DIC_HOME='" + home.path().string() +
                              "' '" DIC_SOURCE_DIR "/dic' look casa > '" + home.file("out") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(home.file("out")), "CASA\tCASA\n");
}

// What is neither a command nor an option of zelbra is refused, named, with
// exit code 2, before anything starts, as is a command without its
// argument; --version says the version.
TEST(StartCommand, RefusesWhatItDoesNotKnow) {
  struct Case {
    const char* args;
    int status;
    const char* said;  // in the one line written
  };
  const Case cases[] = {
      {"lookup casa", 2, "unknown command \"lookup\""},
      {"/X", 2, "unknown option \"/X\""},
      {"-x", 2, "unknown option \"-x\""},
      {"/M casa", 2, "unexpected argument \"casa\""},
      {"--version", 0, "dic 1."},
      // A command without the argument it needs says what it takes.
      {"share", 2, "dicmd share: the argument is missing: share takes on, off or status (see dicmd share --help)"},
      {"forms", 2, "dicmd forms: the argument is missing: forms takes a WORD"},
      {"import", 2, "dicmd import: the argument is missing: import takes one FILE"},
  };
  ScratchDir home;
  const std::string build = std::filesystem::path(bin_path("dicmd")).parent_path().parent_path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string command = "DIC_NO_BUILD=1 DIC_BUILD_DIR='" + build + "' DIC_HOME='" +
                                home.path().string() + "' '" DIC_SOURCE_DIR "/dic' " + c.args + " > '" +
                                home.file("out") + "' 2>&1 < /dev/null";
    const int s = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(s) ? WEXITSTATUS(s) : -1, c.status);
    const std::string out = read_file(home.file("out"));
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(home.file("DICCIO.dtc")));
  }
}

}  // namespace

namespace {

std::string file_bytes(const std::filesystem::path& p) { return read_file(p.string()); }

// The word-form files copied where a test may spoil them.
struct FormsCopy {
  ScratchDir dir;
  FormsCopy() {
    for (const char* f : {"spa-ast.automorf.bin", "ast-spa.automorf.bin", "ast-spa.autogen.bin", "spa-ast.autogen.bin"})
      std::filesystem::copy_file(std::filesystem::path("/usr/share/apertium/apertium-spa-ast") / f, dir.path() / f);
  }
  std::string env() const { return "DIC_WORD_FORMS_DIR=" + dir.path().string(); }
};

}  // namespace

// The form index beside the dictionary: made by the first look, it answers
// a form without the analyser (here one spoilt with its size and time
// kept, which the index cannot tell); a damaged index is refused and made
// again, a record area gone bad is read past without harm, and a
// dictionary changed since is indexed again, its new headword with it.
// A link or a pipe put where the form index belongs (another member of a
// team may put one there) is neither followed nor waited on: the look-up
// answers, the file a link points at stays byte for byte, and a new index
// takes the name's place with the mode of the dictionary's files.
TEST(FormIndex, ALinkOrAPipeInItsPlaceIsNotFollowed) {
  FormsCopy forms;
  const std::string cantar = "CANTAR\tCANTAR\t(form of cantar: verb, imperfect indicative, 1st person plural)\n";
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "link");
    ScratchDir home, elsewhere;
    write_dictionary(home.path(), {entry('E', "CANTAR", "CANTAR"), entry('I', "TENER", "TENER")});
    const std::filesystem::path index = home.path() / "DICCIO.frm";
    const std::string target = elsewhere.file("private");
    write_file(target, "mine\n");
    if (pipe)
      ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);
    else
      std::filesystem::create_symlink(target, index);
    const Outcome r = dicmd(home.path(), {"look", "cantabamos"}, "", {forms.env()});
    EXPECT_EQ(r.out, cantar) << r.err;
    EXPECT_EQ(read_file(target), "mine\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(index)));
    EXPECT_EQ(file_bytes(index).substr(0, 8), "DICFORMS");
  }
}

TEST(FormIndex, MadeAtFirstUseRefusedWhenDamagedMadeAgainWhenStale) {
  ScratchDir home;
  FormsCopy forms;
  write_dictionary(home.path(), {entry('E', "CANTAR", "CANTAR"), entry('E', "CASA", "CASA"),
                                 entry('I', "TENER", "TENER")});
  const std::filesystem::path index = home.path() / "DICCIO.frm";
  const std::string cantar = "CANTAR\tCANTAR\t(form of cantar: verb, imperfect indicative, 1st person plural)\n";
  const auto look = [&](const std::string& word) { return dicmd(home.path(), {"look", word}, "", {forms.env()}); };

  Outcome r = look("cantabamos");
  EXPECT_EQ(r.out, cantar) << r.err;
  ASSERT_TRUE(std::filesystem::exists(index));
  EXPECT_EQ(file_bytes(index).substr(0, 8), "DICFORMS");

  // Damaged: a header that fails its check, a file cut short.
  std::string bytes = file_bytes(index);
  const auto spoil = [&](const std::string& with) {
    std::filesystem::remove(index);
    write_file(index.string(), with);
  };
  for (const std::string& damaged : {std::string("X") + bytes.substr(1), bytes.substr(0, 100)}) {
    spoil(damaged);
    r = look("cantabamos");
    EXPECT_EQ(r.out, cantar) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file_bytes(index), bytes) << "made again";
  }
  // Records whose offsets all leave the file: the analyser answers.
  std::string bad = bytes;
  std::fill(bad.begin() + 64, bad.begin() + 64 + 20 * 10, '\xFF');
  spoil(bad);
  r = look("cantabamos");
  EXPECT_EQ(r.out, cantar) << r.err;
  EXPECT_EQ(r.status, 0);
  std::filesystem::remove(index);

  // A pair added since: the next look indexes its headword too.
  write_file((home.path() / "pair.tsv").string(), "águila\táguila\n");
  ASSERT_EQ(dicmd(home.path(), {"import", (home.path() / "pair.tsv").string()}, "", {forms.env()}).status, 0);
  r = look("cantabamos");
  EXPECT_NE(file_bytes(index).find(std::string("EAGUILA") + '\0'), std::string::npos);
  EXPECT_EQ(look("águilas").out, "ÁGUILA\tÁGUILA\t(form of águila: noun, feminine, plural)\n");

  // The Castilian analyser spoilt, its size and time kept: the index still
  // answers its forms.
  const std::filesystem::path analyser = forms.dir.path() / "spa-ast.automorf.bin";
  struct stat before {};
  ASSERT_EQ(::stat(analyser.c_str(), &before), 0);
  write_file(analyser.string(), std::string(static_cast<size_t>(before.st_size), '\0'));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, analyser.c_str(), times, 0), 0);
  r = look("cantabamos");
  EXPECT_EQ(r.out, cantar);
  EXPECT_EQ(r.err, "");
  // ... and without it the analyser is asked, and knows nothing.
  std::filesystem::remove(index);
  std::filesystem::create_directory(index);  // nor can an index be made
  r = look("cantabamos");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}
