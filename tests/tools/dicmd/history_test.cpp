// The user's own words on the real word list: the history of look-ups, the
// saved list, the flashcard file, and a whole text read at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dicmd_fixture.h"

namespace fs = std::filesystem;
using namespace dicmd_test;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

// The real word list, installed once for the suite; each test has a state
// directory of its own.
class OwnWordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(bin_path("dic.cmp")) || !fs::exists(bin_path("descom"))) return;
    dictionary_ = new ScratchDir;
    const Outcome r = dicmd(home(), {"repair"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete dictionary_;
    dictionary_ = nullptr;
  }
  void SetUp() override {
    if (dictionary_ == nullptr) GTEST_SKIP() << "dic.cmp or descom is not built";
  }
  static fs::path home() { return dictionary_->path(); }

  Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& stdin_file = "") const {
    std::vector<std::string> all = {"XDG_STATE_HOME=" + state.path().string()};
    all.insert(all.end(), env.begin(), env.end());
    return dicmd(home(), args, stdin_file, all);
  }
  std::string state_file(const char* name) const { return (state.path() / "dic" / name).string(); }

  ScratchDir state;
  static ScratchDir* dictionary_;
};

ScratchDir* OwnWordsTest::dictionary_ = nullptr;

TEST_F(OwnWordsTest, LookUpsGoIntoTheUsersHistory) {
  ASSERT_EQ(run({"look", "-n", "1", "casa", "cantábamos"}).status, 0);
  ASSERT_EQ(run({"look", "-a", "-n", "1", "tien"}).status, 0);
  EXPECT_EQ(run({"look", "xqzwvk"}).status, 1);
  // Newest first: the word as typed, the headword reached, a form's lemma
  // and reading; a word that found nothing too.
  const Outcome h = run({"history"});
  ASSERT_EQ(h.status, 0) << h.err;
  const std::vector<std::string> lines = lines_of(h.out);
  ASSERT_EQ(lines.size(), 4u) << h.out;
  const std::vector<std::string> wanted = {
      "spa-ast\txqzwvk\t(not found)",
      "ast-spa\ttien\tTENER\t(form of tener: verb, present indicative, 3rd person singular)",
      "spa-ast\tcantábamos\tCANTAR\t(form of cantar: verb, imperfect indicative, 1st person plural)",
      "spa-ast\tcasa\tCASA",
  };
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const std::size_t tab = lines[i].find('\t');
    ASSERT_EQ(tab, 20u) << "a UTC time first: " << lines[i];
    EXPECT_EQ(lines[i].substr(tab + 1), wanted[i]);
  }
  // The history is the user's: nothing of it in the dictionary directory.
  EXPECT_TRUE(fs::exists(state_file("history")));
  for (const auto& e : fs::directory_iterator(home()))
    EXPECT_EQ(e.path().filename().string().find("history"), std::string::npos) << e.path();
  struct stat st {};
  ASSERT_EQ(::stat(state_file("history").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The words that found nothing, ready for import once translated.
  EXPECT_EQ(run({"history", "--not-found", "--tsv"}).out, "xqzwvk\t\n");
  const Outcome json = run({"history", "--json", "-n", "2"});
  EXPECT_EQ(json.out,
            "{\"time\":\"" + fields_of(lines[0])[0] +
                "\",\"direction\":\"spa-ast\",\"word\":\"xqzwvk\",\"found\":false}\n"
                "{\"time\":\"" + fields_of(lines[1])[0] +
                "\",\"direction\":\"ast-spa\",\"word\":\"tien\",\"found\":true,\"headword\":\"TENER\","
                "\"lemma\":\"tener\",\"reading\":\"verb, present indicative, 3rd person singular\"}\n");
  // Off on request.
  ASSERT_EQ(run({"look", "-n", "1", "perro"}, {"DIC_HISTORY=off"}).status, 0);
  EXPECT_EQ(lines_of(run({"history"}).out).size(), 4u);
}

// Two programs of one user look words up at once, many times: every look-up
// is there once, each a whole line; with a small bound, the oldest go and
// the file stays within it.
TEST_F(OwnWordsTest, TwoProgramsAtOnceLoseNothing) {
  constexpr int kRuns = 15, kWords = 6;
  for (const bool bounded : {false, true}) {
    SCOPED_TRACE(bounded ? "bounded" : "unbounded");
    fs::remove_all(state.path() / "dic");
    std::vector<std::string> env;
    if (bounded) env.push_back("DIC_HISTORY_BYTES=3000");
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        bool ok = true;
        for (int r = 0; r < kRuns; ++r) {
          std::vector<std::string> args = {"look", "--exact"};
          for (int w = 0; w < kWords; ++w) args.push_back("w" + std::to_string(p) + "x" + std::to_string(r * kWords + w));
          ok = ok && run(args, env).status == 1;
        }
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = read_file(state_file("history"));
    std::set<std::string> words;
    for (const std::string& l : lines_of(text)) {
      const std::vector<std::string> f = fields_of(l);
      ASSERT_EQ(f.size(), 6u) << l;
      EXPECT_TRUE(words.insert(f[2]).second) << "twice: " << f[2];
    }
    if (!bounded) {
      EXPECT_EQ(words.size(), 2u * kRuns * kWords);
    } else {
      EXPECT_LE(text.size(), 3000u);
      // The newest look-up of each program is kept.
      EXPECT_TRUE(words.count("w0x" + std::to_string(kRuns * kWords - 1)));
      EXPECT_TRUE(words.count("w1x" + std::to_string(kRuns * kWords - 1)));
      EXPECT_GT(words.size(), 20u);
    }
  }
}

TEST_F(OwnWordsTest, SavedWordsAreAddedListedAndRemoved) {
  ASSERT_EQ(run({"saved", "add", "casa", "cantábamos"}).status, 0);
  ASSERT_EQ(run({"saved", "add", "-a", "neñu"}).status, 0);
  const Outcome missing = run({"saved", "add", "xqzwvk"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.err.find("not in the dictionary"), std::string::npos) << missing.err;
  // A word saved again moves to the end, once.
  ASSERT_EQ(run({"saved", "add", "Casa"}).status, 0);
  EXPECT_EQ(run({"saved"}).out,
            "spa-ast\tcantábamos\tCANTAR\nast-spa\tneñu\tNEÑU\nspa-ast\txqzwvk\t\nspa-ast\tCasa\tCASA\n");
  // Removed by the word or by its headword, letter case aside.
  EXPECT_EQ(run({"saved", "remove", "CANTAR"}).status, 0);
  EXPECT_EQ(run({"saved", "remove", "-a", "NEÑU"}).status, 0);
  const Outcome none = run({"saved", "remove", "perro"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("not among the saved words"), std::string::npos);
  const std::string json = lines_of(run({"saved", "--json"}).out).at(0);
  const std::string tail = "\",\"direction\":\"spa-ast\",\"word\":\"xqzwvk\",\"found\":false}";
  EXPECT_EQ(json.rfind("{\"time\":\"", 0), 0u) << json;
  ASSERT_GT(json.size(), tail.size());
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  EXPECT_EQ(lines_of(run({"saved"}).out), (std::vector<std::string>{"spa-ast\txqzwvk\t", "spa-ast\tCasa\tCASA"}));
  EXPECT_EQ(run({"saved", "frobnicate"}).status, 2);
}

// A link planted where a state file should be is refused and named; the
// file it points at stays byte for byte.
TEST_F(OwnWordsTest, ALinkInThePlaceOfAStateFileIsRefused) {
  ScratchDir elsewhere;
  const std::string target = elsewhere.file("private");
  write_file(target, "mine\n");
  for (const char* name : {"history", "saved"}) {
    SCOPED_TRACE(name);
    fs::remove_all(state.path() / "dic");
    fs::create_directories(state.path() / "dic");
    fs::create_symlink(target, state_file(name));
    const Outcome r = std::string(name) == "history" ? run({"look", "-n", "1", "casa"}) : run({"saved", "add", "casa"});
    EXPECT_NE(r.err.find(state_file(name)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    if (std::string(name) == "history") EXPECT_EQ(r.status, 0) << "the look-up itself answered";
    else EXPECT_EQ(r.status, 5);
    EXPECT_EQ(read_file(target), "mine\n");
  }
}

// The flashcard file read back as the importer reads it: header lines
// first, then one note a line with the same count of tab-separated fields
// (quoted fields with doubled quotes), UTF-8 throughout.
std::vector<std::vector<std::string>> anki_notes(const std::string& text, std::vector<std::string>* headers) {
  std::vector<std::vector<std::string>> notes;
  std::size_t at = 0;
  while (at < text.size() && text[at] == '#') {
    const std::size_t end = text.find('\n', at);
    headers->push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> note;
  std::string field;
  while (at < text.size()) {
    if (field.empty() && text[at] == '"') {
      for (++at; at < text.size(); ++at) {
        if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
          field += '"';
          ++at;
        } else if (text[at] == '"') {
          ++at;
          break;
        } else {
          field += text[at];
        }
      }
      continue;
    }
    const char c = text[at++];
    if (c == '\t' || c == '\n') {
      note.push_back(field);
      field.clear();
      if (c == '\n') notes.push_back(std::move(note)), note.clear();
    } else {
      field += c;
    }
  }
  return notes;
}

bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST_F(OwnWordsTest, FlashcardsReadBackFieldByField) {
  ASSERT_EQ(run({"saved", "add", "casa", "cantábamos", "árbol"}).status, 0);
  ASSERT_EQ(run({"saved", "add", "-a", "tien"}).status, 0);
  // The headword with the real initial its mirror tells.
  EXPECT_NE(run({"saved"}).out.find("spa-ast\tárbol\tÁRBOL\n"), std::string::npos);
  ScratchDir out;
  const Outcome r = run({"export", "--format", "anki", "--saved", "--to", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = read_file(out.file("dic-saved.txt"));
  EXPECT_TRUE(valid_utf8(text));
  std::vector<std::string> headers;
  const auto notes = anki_notes(text, &headers);
  EXPECT_EQ(headers, (std::vector<std::string>{"#separator:tab", "#html:true", "#notetype:Basic", "#deck:Dic",
                                               "#columns:Front\tBack\tTags", "#tags column:3"}));
  ASSERT_EQ(notes.size(), 4u) << text;
  for (const auto& n : notes) EXPECT_EQ(n.size(), 3u);
  EXPECT_EQ(notes[0], (std::vector<std::string>{"casa", "CASA", "dic spa-ast"}));
  EXPECT_EQ(notes[1][0], "cantábamos");
  EXPECT_EQ(notes[1][1], "CANTAR<br>CANTAR: verb, imperfect indicative, 1st person plural");
  EXPECT_EQ(notes[2][0], "árbol");
  EXPECT_EQ(notes[2][1].rfind("ÁRBOL", 0), 0u) << notes[2][1];
  EXPECT_EQ(notes[3][0], "tien");
  EXPECT_EQ(notes[3][2], "dic ast-spa");
  EXPECT_NE(notes[3][1].find("TENER"), std::string::npos) << notes[3][1];
  // From the history: the words that were found, each once.
  ASSERT_EQ(run({"look", "-n", "1", "perro", "perro", "xqzwvk"}).status, 0);
  ASSERT_EQ(run({"export", "--format", "anki", "--history", "--to", out.path().string()}).status, 0);
  headers.clear();
  const auto from_history = anki_notes(read_file(out.file("dic-history.txt")), &headers);
  ASSERT_EQ(from_history.size(), 1u);
  EXPECT_EQ(from_history[0][0], "perro");
  EXPECT_EQ(run({"export", "--format", "tsv", "--saved"}).status, 2);
}

TEST(AnkiFields, ATabAQuoteAndMarkupAreWrittenAsTheImporterReadsThem) {
  // Through the file text itself: a note whose fields hold them.
  const std::string text = "#separator:tab\n" + std::string("\"a\tb\"\t\"say \"\"hi\"\"\"\t&lt;b&gt; &amp;\n");
  std::vector<std::string> headers;
  const auto notes = anki_notes(text, &headers);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (std::vector<std::string>{"a\tb", "say \"hi\"", "&lt;b&gt; &amp;"}));
}

// A paragraph of each language: each distinct word once, in the order met,
// with its count, headword or lemma and first translations; the words that
// found nothing; the summary.
TEST_F(OwnWordsTest, ReadsAWholeTextAtOnce) {
  ScratchDir texts;
  const std::string castilian = texts.file("es.txt"), asturian = texts.file("ast.txt");
  write_file(castilian,
             "Los niños cantaban en la plaza; los niños reían.\n"
             "Visita www.ejemplo.es o escribe a ana@correo.es: 25 <b>perros</b> &amp; xqzwvk.\n");
  write_file(asturian, "Los neños cantaben na plaza mentanto'l sol cayía. L'home diz-y que nun tien agua d'ayeri.\n");
  const Outcome es = run({"read", castilian});
  ASSERT_EQ(es.status, 0) << es.err;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& l : lines_of(es.out)) rows.push_back(fields_of(l));
  ASSERT_GE(rows.size(), 10u) << es.out;
  EXPECT_EQ((std::vector<std::string>{rows[0][0], rows[0][1], rows[0][2]}), (std::vector<std::string>{"Los", "2", "LOS"}));
  EXPECT_EQ((std::vector<std::string>{rows[1][0], rows[1][1], rows[1][2]}), (std::vector<std::string>{"niños", "2", "NIÑO"}));
  EXPECT_NE(rows[1][4].find("form of niño"), std::string::npos);
  EXPECT_EQ(rows[2][0], "cantaban");
  EXPECT_EQ(rows[2][2], "CANTAR");
  EXPECT_NE(es.out.find("perros\t1\tPERRO\t"), std::string::npos) << es.out;
  EXPECT_EQ(es.out.find("ejemplo"), std::string::npos) << "an address is no word";
  EXPECT_EQ(es.out.find("\t25\t"), std::string::npos);
  EXPECT_NE(es.err.find("15 running words, 13 distinct"), std::string::npos) << es.err;
  EXPECT_EQ(run({"read", "--unknown", castilian}).out, "xqzwvk\t1\n");

  const Outcome ast = run({"read", "-a", "--json", asturian});
  ASSERT_EQ(ast.status, 0) << ast.err;
  for (const char* part : {"{\"word\":\"neños\",\"count\":1,\"found\":true,\"headword\":\"NEÑU\",\"match\":\"form\"",
                           "{\"word\":\"el\",\"count\":2,", "{\"word\":\"de\",\"count\":1,",
                           "{\"word\":\"tien\",\"count\":1,\"found\":true,\"headword\":\"TENER\""})
    EXPECT_NE(ast.out.find(part), std::string::npos) << part << "\n" << ast.out;
  EXPECT_NE(ast.err.find("answered 100.0 %"), std::string::npos) << ast.err;
  // Standard input, and a text with no word.
  EXPECT_EQ(run({"read", "-"}, {}, castilian).out, es.out);
  EXPECT_EQ(run({"read", "--unknown", "-"}, {}, "/dev/null").status, 0);
}

}  // namespace
