// dicmd export: the tab-separated text (in capitals, which import takes
// back as the stored spellings they were), and the dictd and StarDict dictionaries read by
// the real programs: a dictd server of the test's own on a free local port
// queried with the dict client, and the sdcv reader.  Those find an entry
// under its shown capitals, in lower case, without accents and under the
// real spelling of the word list it came from.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "dicmd_fixture.h"
#include "dictd_server.h"

using namespace dicmd_test;

namespace {

// Checks the output of dicmd export: the tab-separated text against an exact expected text, the
// dictd and StarDict dictionaries by looking words up with dict and sdcv. SetUp stores a small
// dictionary and writes a word list with the real spellings into a second directory; run_export
// gives dicmd both and has the result written to a third. DictdServer then serves that directory
// while shell() runs the client and captures what it prints. The lookup tests are skipped where
// the programs they call are not installed.
bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command line, its standard output (and error) in *out.
int shell(const std::string& command, std::string* out) {
  char name[] = "/tmp/dicmd-shell-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  // The redirections are added at the end, so they cover one simple command, not the earlier parts
  // of a pipeline or list. Assignments in front of the command, as the sdcv test has, are fine.
  const int status = std::system((command + " >'" + name + "' 2>&1").c_str());
  *out = read_file(name);
  unlink(name);
  // A command's own exit code, or -1 if the shell did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten entries from Castilian (E) and three from Asturian (I), stored out of order, so the
    // order the text export shows is not that of the records. Accented letters are in lower case
    // among capitals, as in CAMIóN: the text export keeps them so, while the dictd and StarDict
    // tests expect CAMIÓN.
    write_dictionary(home.path(), {
                                      entry('I', "CASA", "CASA"),
                                      entry('E', "CASA", "HOGAR"),
                                      entry('E', "CASA", "CASA"),
                                      entry('E', "CAMIóN", "CAMIóN"),
                                      entry('E', "NIñO", "NEñU"),
                                      entry('I', "HOGAR", "CASA"),
                                      entry('E', "ABRIR", "ABRIR LA PUERTA"),
                                      // As the installer stores the words of the list below.
                                      entry('E', "ARBOL", "áRBOL"),
                                      entry('I', "ARBOL", "áRBOL"),
                                      entry('E', "NU", "ñU"),
                                      entry('E', "CANCIóN", "CANCIóN"),
                                      entry('E', "CAñA", "CAñA"),
                                      entry('E', "OTORRINOLARINGO", "OTORRINOLARINGOLOXíA"),
                                  });
    // The word list of the installation, as a dictd list of FreeDict's.
    const std::vector<std::pair<std::string, std::string>> words = {
        {"árbol", "árbol"}, {"ñu", "ñu"}, {"canción", "canción"}, {"caña", "caña"},
        {"otorrinolaringología", "otorrinolaringoloxía"}};
    std::string index, data;
    for (const auto& [headword, translation] : words) {
      const std::string text = headword + " <n>\n" + translation + "  <n>\n";
      // An index line is the headword, the article's offset and its length, both counted in bytes.
      // The offset is data.size() before the article is appended: the article of árbol is 23 bytes
      // long, so its line ends in A and X (0 and 23), and that of ñu starts at X.
      index += headword + "\t" + base64(data.size()) + "\t" + base64(text.size()) + "\n";
      data += text;
    }
    write_file(list.file("freedict-spa-ast.index"), index);
    write_file(list.file("freedict-spa-ast.dict"), data);
  }
  // Writes a number, not a byte string, in base 64: the most significant digit first, no padding.
  // The article of caña starts at 67 = 1 * 64 + 3, written BD. The do-while makes 0 come out as A
  // instead of as nothing.
  static std::string base64(size_t v) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    do {
      out.insert(out.begin(), digits[v % 64]);
      v /= 64;
    } while (v != 0);
    return out;
  }
  Outcome run_export(const char* format) {
    // The variable points dicmd at the test's word list, from which the full spellings cut from
    // the stored headwords can be found.
    return dicmd(home.path(), {"export", "--format", format, "--to", out.path().string()}, "",
                 {"DIC_FREEDICT_DIR=" + list.path().string()});
  }
  ScratchDir home;
  ScratchDir out;
  ScratchDir list;
};

TEST_F(ExportTest, TsvListsEveryEntryInIndexOrder) {
  const std::string expected =
      "spa-ast\tABRIR\tABRIR LA PUERTA\n"
      "spa-ast\tARBOL\tÁRBOL\n"
      "spa-ast\tCAMIÓN\tCAMIÓN\n"
      "spa-ast\tCANCIÓN\tCANCIÓN\n"
      "spa-ast\tCASA\tCASA\n"
      "spa-ast\tCASA\tHOGAR\n"
      "spa-ast\tCAÑA\tCAÑA\n"
      "spa-ast\tNIÑO\tNEÑU\n"
      "spa-ast\tNU\tÑU\n"
      "spa-ast\tOTORRINOLARINGO\tOTORRINOLARINGOLOXÍA\n"
      "ast-spa\tARBOL\tÁRBOL\n"
      "ast-spa\tCASA\tCASA\n"
      "ast-spa\tHOGAR\tCASA\n";
  const Outcome r = dicmd(home.path(), {"export"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  const Outcome to = dicmd(home.path(), {"export", "--format=tsv", "--to", out.file("sub")});
  EXPECT_EQ(to.status, 0) << to.err;
  EXPECT_EQ(to.out, "");
  EXPECT_EQ(read_file(out.file("sub/dic.tsv")), expected);
}

TEST_F(ExportTest, BadRequestsAreUsageErrors) {
  // The dictd format is refused here for want of --to: run_export asks for the same format with a
  // directory and succeeds.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"export", "--format", "csv"}, {"export", "--format", "dictd"}, {"export", "extra"}}) {
    const Outcome r = dicmd(home.path(), args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
  }
}

TEST_F(ExportTest, DictdServesTheDatabasesAsTheyAre) {
  if (!installed("dictd") || !installed("dict") || !installed("dictzip"))
    GTEST_SKIP() << "dictd, dict and dictzip are not installed";
  const Outcome r = run_export("dictd");
  ASSERT_EQ(r.status, 0) << r.err;
  DictdServer server(out.path().string());
  ASSERT_TRUE(server.ready()) << read_file(out.file("dictd.out"));
  const std::string dict = "dict -h 127.0.0.1 -p " + std::to_string(server.port());
  struct Query {
    std::string args;
    std::vector<std::string> holds;
  };
  const Query queries[] = {
      {"-d spa-ast casa", {"CASA\n", "   CASA\n", "   HOGAR\n"}},
      {"-d ast-spa casa", {"CASA\n", "   CASA\n"}},
      {"-d ast-spa hogar", {"HOGAR\n", "   CASA\n"}},
      {"-d spa-ast CASA", {"   HOGAR\n"}},
      // Proper capitals, and each spelling finds the entry.
      {"-d spa-ast camión", {"CAMIÓN\n", "   CAMIÓN\n"}},
      // Without its accents through the server's near match.
      {"-d spa-ast -s lev camion", {"   CAMIÓN\n"}},
      {"-d spa-ast niño", {"   NEÑU\n"}},
      // The real initial that the mirror entry tells.
      {"-d spa-ast árbol", {"  ÁRBOL\n", "   ÁRBOL\n"}},
      {"-d spa-ast -s lev arbol", {"  ÁRBOL\n"}},
      {"-d ast-spa árbol", {"  ÁRBOL\n", "   ÁRBOL\n"}},
      {"-d spa-ast ñu", {"  ÑU\n", "   ÑU\n"}},
      {"-d spa-ast CANCIÓN", {"CANCIÓN\n", "   CANCIÓN\n"}},
      {"-d spa-ast canción", {"   CANCIÓN\n"}},
      {"-d spa-ast otorrinolaringología", {"OTORRINOLARINGO\n", "   OTORRINOLARINGOLOXÍA\n"}},
      // Near spellings through the database's alphabet: ñ for s.
      {"-d spa-ast -m -s lev casa", {"caña"}},
      {"-i spa-ast", {"FreeDict", "spa-ast", "dict-freedict-spa-ast", "GPL-3+"}},
      {"-D", {"spa-ast", "ast-spa"}},
  };
  for (const Query& q : queries) {
    std::string text;
    EXPECT_EQ(shell(dict + " " + q.args, &text), 0) << q.args << "\n" << text;
    for (const std::string& h : q.holds) EXPECT_NE(text.find(h), std::string::npos) << q.args << "\n" << text;
    EXPECT_EQ(text.find("CAMIóN"), std::string::npos) << q.args << "\n" << text;
  }
  std::string text;
  EXPECT_NE(shell(dict + " -d spa-ast hogar", &text), 0) << text;
  // One index line for an article whose spellings differ only in accents:
  // a match lists it once, and a client that defines what matched shows it once.
  for (const char* word : {"árbol", "ñu", "camión"}) {
    EXPECT_EQ(shell(dict + " -d spa-ast -m -s lev " + word, &text), 0) << word;
    EXPECT_EQ(text, std::string("spa-ast:  ") + word + "\n") << word;
    EXPECT_EQ(shell(dict + " -d spa-ast -s lev " + word, &text), 0) << word;
    const size_t from = text.find("From Castilian-Asturian");
    EXPECT_NE(from, std::string::npos) << word << "\n" << text;
    EXPECT_EQ(text.find("From Castilian-Asturian", from + 1), std::string::npos) << word << "\n" << text;
  }
}

// Without DIC_FREEDICT_DIR export reads the word list where the build found
// it: the installed Debian list gives the real spellings, so that dict finds
// the words whose stored headword lost its accent (ARBOL for árbol, NU for
// ñu).  A word list that cannot be read is said, in one line, and the
// stored spellings alone are exported.
TEST_F(ExportTest, TheInstalledWordListGivesTheRealSpellingsOrIsSaidMissing) {
  {
    const Outcome r = dicmd(home.path(), {"export", "--format", "dictd", "--to", out.file("missing")}, "",
                            {"DIC_FREEDICT_DIR=" + out.file("nowhere")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("dicmd export: the word list's spellings are left out (cannot read " +
                         out.file("nowhere") + "/freedict-spa-ast.index: No such file or directory)"),
              std::string::npos)
        << r.err;
  }
  const std::string installed_list = std::string(DIC_FREEDICT_DIR) + "/freedict-spa-ast.index";
  ASSERT_FALSE(std::string(DIC_FREEDICT_DIR).empty()) << "the build holds no word list folder";
  if (access(installed_list.c_str(), R_OK) != 0) GTEST_SKIP() << installed_list << " is not installed";
  if (!installed("dictd") || !installed("dict") || !installed("dictzip"))
    GTEST_SKIP() << "dictd, dict and dictzip are not installed";
  const Outcome r = dicmd(home.path(), {"export", "--format", "dictd", "--to", out.path().string()}, "",
                          {"DIC_FREEDICT_DIR="});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  DictdServer server(out.path().string());
  ASSERT_TRUE(server.ready()) << read_file(out.file("dictd.out"));
  const std::string dict = "dict -h 127.0.0.1 -p " + std::to_string(server.port());
  for (const char* word : {"árbol", "ñu"}) {
    std::string text;
    EXPECT_EQ(shell(dict + " -d spa-ast " + word, &text), 0) << word << "\n" << text;
  }
}

TEST_F(ExportTest, SdcvReadsTheStarDictDictionaries) {
  if (!installed("sdcv")) GTEST_SKIP() << "sdcv is not installed";
  const Outcome r = run_export("stardict");
  ASSERT_EQ(r.status, 0) << r.err;
  // sdcv keeps a cache of its own under the home directory: the test's.
  const std::string sdcv = "HOME='" + out.path().string() + "' XDG_CACHE_HOME='" + out.path().string() +
                           "/cache' sdcv --data-dir '" + out.path().string() + "' -x -n -e ";
  struct Query {
    std::string args;
    std::vector<std::string> holds;
    std::vector<std::string> lacks;
  };
  const std::string cas = "-u 'Castilian-Asturian (dic)' ";
  const Query queries[] = {
      {cas + "casa", {"CASA\nHOGAR"}, {"Asturian-Castilian"}},
      {"-u 'Asturian-Castilian (dic)' hogar", {"-->HOGAR", "CASA"}, {}},
      {"camión", {"-->CAMIÓN", "CAMIÓN"}, {"CAMIóN"}},
      {cas + "CAMIÓN", {"-->CAMIÓN"}, {}},
      {cas + "niño", {"NEÑU"}, {}},
      {cas + "árbol", {"-->ÁRBOL\n"}, {"-->ARBOL"}},
      {cas + "arbol", {"-->ÁRBOL\n"}, {"-->ARBOL"}},
      {cas + "ñu", {"-->ÑU\n"}, {"-->NU"}},
      {cas + "CANCIÓN", {"-->CANCIÓN"}, {}},
      {cas + "canción", {"-->CANCIÓN"}, {}},
      {cas + "cancion", {"-->CANCIÓN"}, {}},
      {cas + "otorrinolaringología", {"OTORRINOLARINGOLOXÍA"}, {}},
  };
  for (const Query& q : queries) {
    std::string text;
    EXPECT_EQ(shell(sdcv + q.args, &text), 0) << q.args << "\n" << text;
    for (const std::string& h : q.holds) EXPECT_NE(text.find(h), std::string::npos) << q.args << "\n" << text;
    for (const std::string& l : q.lacks) EXPECT_EQ(text.find(l), std::string::npos) << q.args << "\n" << text;
  }
  std::string list;
  shell(sdcv + "-l", &list);
  EXPECT_NE(list.find("Castilian-Asturian (dic)    9"), std::string::npos) << list;
  EXPECT_NE(list.find("Asturian-Castilian (dic)    3"), std::string::npos) << list;
  const std::string ifo = read_file(out.file("spa-ast/spa-ast.ifo"));
  for (const char* said : {"description=", "FreeDict", "spa-ast", "dict-freedict-spa-ast", "GPL-3+"})
    EXPECT_NE(ifo.find(said), std::string::npos) << said << "\n" << ifo;
}

}  // namespace
