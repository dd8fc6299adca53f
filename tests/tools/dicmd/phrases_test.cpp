// The phrases of apertium-spa-ast beside the real word list: look finds
// them by each of their words after the entries, marked and with their
// source in JSON; prune takes the fragments out of a dictionary installed
// without them, exactly those the installer now leaves out, keeping a pair
// a user added, and writes the phrase file.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dicmd_fixture.h"
#include "dictd_server.h"

namespace fs = std::filesystem;
using namespace dicmd_test;

namespace {

// Every install needs these three files, so each caller asks here first and skips its test when
// one is absent. A machine without the package then reports a skip, not a failure.
bool ready() {
  return fs::exists(bin_path("dic.cmp")) && fs::exists(bin_path("descom")) &&
         fs::exists("/usr/share/apertium/apertium-spa-ast/spa-ast.autobil.bin");
}

// Installs the real word list into dir, as the first start does; with
// bilingual false as an installer that knew nothing of the phrases did.
void install(const fs::path& dir, bool bilingual) {
  // The ASSERT below leaves only install on failure, not its caller. Callers therefore wrap the
  // call in ASSERT_NO_FATAL_FAILURE, or the test would run on against a half-made dictionary.
  std::string output;
  // The variable stands before the program as a shell assignment, so it holds for this one command
  // and does not leak into later dicmd runs of the same test.
  const std::string command = std::string(bilingual ? "" : "DIC_WORD_FORMS_DIR=/nonexistent ") + "'" +
                              bin_path("descom") + "' '" + bin_path("dic.cmp") + "'";
  ASSERT_EQ(installer_test::run_limited(dir.string(), command, 0, false, &output), 0) << output;
}

// The newline that ends the text adds no empty last element: "a\nb\n" gives two lines and "" gives
// none. The tests that count lines rely on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Each test gets a fixture object and a scratch directory of its own, with a full install in it,
// so a test may spoil its files without touching the next. A skip in SetUp keeps the test body
// from running.
class Phrases : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ready()) GTEST_SKIP() << "dic.cmp, descom or apertium-spa-ast missing";
    ASSERT_NO_FATAL_FAILURE(install(home.path(), true));
  }
  ScratchDir home;
};

TEST_F(Phrases, LookFindsThemByEachWordAfterTheEntries) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> first;  // the first lines, entries
    std::string phrase;              // a phrase line after them
  } cases[] = {
      {{"look", "lindo"}, {"LINDO\tFORMOSU", "LINDO\tLLINDU"}, "de lo lindo\tguapamente\t(phrase)"},
      {{"look", "LÍNDO"}, {}, "de lo lindo\tguapamente\t(phrase)"},
      {{"look", "embargo"}, {"EMBARGO\tEMBARGU"}, "sin embargo\tsicas\u00ED\t(phrase)"},
      {{"look", "-a", "llau"}, {"LLAU\tLADO"}, "d'un llau\tde un lado\t(phrase)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome r = dicmd(home.path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> got = lines_of(r.out);
    ASSERT_GE(got.size(), c.first.size());
    // Only the beginning of the output is compared, since more entries or phrases may follow. With
    // an empty list, as for LÍNDO, this line checks nothing and the order check below carries the
    // row.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.first.size()), c.first) << r.out;
    size_t phrase_at = got.size(), last_entry = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] == c.phrase) phrase_at = i;
      if (got[i].find("\t(phrase)") == std::string::npos) last_entry = i;
    }
    // This must come before the order check: a phrase that was never found leaves phrase_at at
    // got.size(), which is greater than last_entry and would pass as "after every entry".
    ASSERT_LT(phrase_at, got.size()) << r.out;
    EXPECT_GT(phrase_at, last_entry) << "phrases come after every entry\n" << r.out;
  }
  // The other direction has no such phrase, the word's own entries alone
  // none at all.
  EXPECT_EQ(dicmd(home.path(), {"look", "-a", "lindo"}).out.find("de lo lindo"), std::string::npos);
  // The whole output is compared, so a phrase line after the two entries would fail here: --exact
  // leaves phrases out.
  EXPECT_EQ(dicmd(home.path(), {"look", "--exact", "lindo"}).out, "LINDO\tFORMOSU\nLINDO\tLLINDU\n");
  // A phrase alone is something found.
  const Outcome only = dicmd(home.path(), {"look", "-a", "magar"});
  EXPECT_NE(only.out.find("\t(phrase)"), std::string::npos) << only.out;
  EXPECT_EQ(only.status, 0);
}

TEST_F(Phrases, JsonNamesThePhraseAndItsSource) {
  const Outcome r = dicmd(home.path(), {"look", "--json", "lindo"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> got = lines_of(r.out);
  // Two entries and one phrase. Fatal, because the lines below index up to got[2].
  ASSERT_EQ(got.size(), 3u) << r.out;
  EXPECT_NE(got[0].find("\"match\":\"exact\""), std::string::npos) << got[0];
  // rfind with position 0 is a test for a prefix. It stops at the opening quote of the source,
  // whose wording is left free except for the package name checked next.
  EXPECT_EQ(got[2].rfind("{\"direction\":\"spa-ast\",\"headword\":\"de lo lindo\",\"translation\":\"guapamente\","
                         "\"match\":\"phrase\",\"source\":\"",
                         0),
            0u)
      << got[2];
  EXPECT_NE(got[2].find("apertium-spa-ast"), std::string::npos) << got[2];
}

TEST_F(Phrases, ADamagedPhraseFileIsToldAndTheEntriesStillAnswered) {
  std::string bytes = read_file((home.path() / "DICCIO.frs").string());
  // Flipping one bit in the middle always changes the byte but keeps the file's length, so the
  // damage can only be noticed from the contents, not from the size.
  bytes[bytes.size() / 2] ^= 0x20;
  write_file((home.path() / "DICCIO.frs").string(), bytes);
  const Outcome r = dicmd(home.path(), {"look", "lindo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "LINDO\tFORMOSU\nLINDO\tLLINDU\n");
  EXPECT_NE(r.err.find("DICCIO.frs"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command line; its standard output and error in *out.
int shell(const std::string& command, std::string* out) {
  // The process id in the name keeps test programs running side by side from overwriting each
  // other's output. The redirection is added at the end, so the command must be a single one: in a
  // list or pipeline only the last part would be captured.
  const std::string name = (fs::temp_directory_path() / ("dicmd-phrases-" + std::to_string(getpid()))).string();
  const int status = std::system((command + " >'" + name + "' 2>&1").c_str());
  *out = read_file(name);
  fs::remove(name);
  // A shell ended by a signal has no exit code and gives -1, which cannot be mistaken for a status
  // the command returned.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Phrases, TheExportsWriteThemAsDatabasesOfTheirOwn) {
  ScratchDir out;
  const Outcome tsv = dicmd(home.path(), {"export", "--to", out.path().string()});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  const std::string phrases = read_file(out.file("phrases.tsv"));
  EXPECT_NE(phrases.find("spa-ast\tde lo lindo\tguapamente\n"), std::string::npos);
  // The text sought is the tail of the phrase's line, so it would be found whatever direction or
  // words stood before it.
  EXPECT_EQ(read_file(out.file("dic.tsv")).find("lindo\tguapamente"), std::string::npos);

  ASSERT_EQ(dicmd(home.path(), {"export", "--format", "stardict", "--to", out.path().string()}).status, 0);
  const std::string ifo = read_file(out.file("spa-ast-phrases/spa-ast-phrases.ifo"));
  EXPECT_NE(ifo.find("bookname=Castilian-Asturian phrases"), std::string::npos) << ifo;
  EXPECT_NE(ifo.find("apertium-spa-ast"), std::string::npos) << ifo;
  // A NUL ends each word in a StarDict index, so a longer headword with the same beginning does
  // not match. It is added as a char because a C string literal would end at it.
  EXPECT_NE(read_file(out.file("spa-ast-phrases/spa-ast-phrases.idx")).find(std::string("de lo lindo") + '\0'),
            std::string::npos);

  // The skip stands after the TSV and StarDict checks, so those have run even where the dictd
  // tools are missing.
  if (!installed("dictd") || !installed("dict") || !installed("dictzip"))
    GTEST_SKIP() << "dictd, dict and dictzip are not installed";
  const Outcome r = dicmd(home.path(), {"export", "--format", "dictd", "--to", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  DictdServer server(out.path().string(), {"spa-ast", "ast-spa", "spa-ast-phrases", "ast-spa-phrases"});
  ASSERT_TRUE(server.ready()) << read_file(out.file("dictd.out"));
  const std::string dict = "dict -h 127.0.0.1 -p " + std::to_string(server.port());
  const struct {
    // Pasted into a shell command as it stands, so each row brings its own quoting: d'un llau
    // needs double quotes because of its apostrophe.
    std::string args;
    std::vector<std::string> holds;
  } queries[] = {
      {"-d spa-ast-phrases 'de lo lindo'", {"de lo lindo\n", "   guapamente\n"}},
      {"-d spa-ast-phrases 'sin embargo'", {"   sicas\u00ED\n"}},
      {"-d ast-spa-phrases \"d'un llau\"", {"   de un lado\n"}},
      {"-i spa-ast-phrases", {"apertium-spa-ast", "version 2 of the License"}},
      {"-d spa-ast casa", {"   CASA\n"}},
  };
  for (const auto& q : queries) {
    std::string text;
    EXPECT_EQ(shell(dict + " " + q.args, &text), 0) << q.args << "\n" << text;
    for (const std::string& h : q.holds) EXPECT_NE(text.find(h), std::string::npos) << q.args << "\n" << text;
  }
  std::string text;
  // The phrase must be absent from the word database, where the client finds no match and exits
  // with a nonzero status.
  EXPECT_NE(shell(dict + " -d spa-ast 'de lo lindo'", &text), 0) << text;
  shell(dict + " -i spa-ast-phrases", &text);
  EXPECT_EQ(text.find("GPL-3+"), std::string::npos) << text;
}

TEST(Prune, TakesOutExactlyTheFragmentsAndKeepsAnAddedPair) {
  if (!ready()) GTEST_SKIP() << "dic.cmp, descom or apertium-spa-ast missing";
  ScratchDir fresh, old;
  ASSERT_NO_FATAL_FAILURE(install(fresh.path(), true));
  ASSERT_NO_FATAL_FAILURE(install(old.path(), false));
  EXPECT_FALSE(fs::exists(old.path() / "DICCIO.frs"));
  // A pair a user added under a fragment's headword.
  write_file((old.path() / "added.tsv").string(), "de\tguapura\n");
  ASSERT_EQ(dicmd(old.path(), {"import", (old.path() / "added.tsv").string()}).status, 0);
  // Read after the import, so the added pair is in before but not in the fresh install. The
  // comparison below has to allow for that.
  const std::vector<std::string> before = read_values(old.path());
  const std::vector<std::string> fresh_values = read_values(fresh.path());

  // --check only tells, by its exit code, and changes nothing.
  const std::string untouched = dictionary_bytes(old.path());
  // Exit code 0 means there is something to prune. Once pruned, the same call gives 1, as the end
  // of this test checks.
  const Outcome check = dicmd(old.path(), {"prune", "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out + check.err, "");
  EXPECT_EQ(dictionary_bytes(old.path()), untouched);
  EXPECT_FALSE(fs::exists(old.path() / "DICCIO.frs"));

  const Outcome r = dicmd(old.path(), {"prune"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> after = read_values(old.path());
  // What went is what the installer leaves out of the word list now.
  std::multiset<std::string> went(before.begin(), before.end());
  // Erasing through an iterator removes one copy, where erasing by value would remove all of them.
  // An entry held twice before and once after thus still leaves one in went.
  for (const std::string& v : after) went.erase(went.find(v));
  std::multiset<std::string> left_out(before.begin(), before.end());
  for (const std::string& v : fresh_values) left_out.erase(left_out.find(v));
  left_out.erase(entry('E', "DE", "GUAPURA"));
  left_out.erase(entry('I', "GUAPURA", "DE"));
  EXPECT_EQ(went, left_out);
  // Two empty sets would also be equal, so this makes sure that prune really removed something.
  EXPECT_GT(went.size(), 1000u);
  const std::set<std::string> kept(after.begin(), after.end());
  // DE heads both a fragment and entries that stay, so prune has to judge by the whole pair: going
  // by headword would lose DE with DE and the user's GUAPURA.
  for (const std::string& v : {entry('E', "DE", "GUAPURA"), entry('I', "GUAPURA", "DE"), entry('E', "DE", "DE"),
                               entry('E', "LINDO", "LLINDU")})
    EXPECT_TRUE(kept.count(v)) << v;
  EXPECT_FALSE(kept.count(entry('E', "DE", "GUAPAMENTE")));

  // It says what it removed: one line an entry, then the counts.
  const std::vector<std::string> said = lines_of(r.out);
  ASSERT_EQ(said.size(), went.size() + 1) << r.out.substr(0, 500);
  EXPECT_NE(std::find(said.begin(), said.end(), "removed: spa-ast\tDE\tGUAPAMENTE"), said.end());
  size_t pairs = 0;
  for (const std::string& v : went) pairs += v[0] == 'E';
  EXPECT_EQ(said.back().rfind("DICCIO: pruned: " + std::to_string(pairs) + " fragment pairs removed (" +
                                  std::to_string(went.size()) + " entries); DICCIO.frs: ",
                              0),
            0u)
      << said.back();
  EXPECT_EQ(dicmd(old.path(), {"check"}).status, 0);
  // Pruning an old dictionary and installing a new one must give the same phrase file, byte for
  // byte.
  EXPECT_EQ(read_file((old.path() / "DICCIO.frs").string()), read_file((fresh.path() / "DICCIO.frs").string()));
  EXPECT_NE(dicmd(old.path(), {"look", "lindo"}).out.find("de lo lindo\tguapamente\t(phrase)"), std::string::npos);

  // Again: nothing more to remove, the dictionary's bytes untouched.
  const std::string bytes = dictionary_bytes(old.path());
  const Outcome again = dicmd(old.path(), {"prune"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.rfind("DICCIO: pruned: 0 fragment pairs removed (0 entries)", 0), 0u) << again.out;
  EXPECT_EQ(dictionary_bytes(old.path()), bytes);
  EXPECT_EQ(dicmd(old.path(), {"prune", "--check"}).status, 1);

  // Without the bilingual dictionary: refused, nothing changed.
  const Outcome off = dicmd(old.path(), {"prune"}, "", {"DIC_WORD_FORMS_DIR=/nonexistent"});
  EXPECT_EQ(off.status, 5);
  EXPECT_NE(off.err.find("apertium-spa-ast"), std::string::npos) << off.err;
  // Compared with the bytes taken before the second prune, so neither that run, --check nor the
  // refused one may have rewritten the dictionary.
  EXPECT_EQ(dictionary_bytes(old.path()), bytes);
}

}  // namespace
