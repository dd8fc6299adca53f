// How the commands spell the words of the real word list: one word in
// whatever case its accented letters were stored, shown in capitals
// everywhere; a headword whose initial was made plain shown with its real
// initial; near spellings of a slip with the word meant first.  Each test
// installs the word list into a directory of its own, as the first start
// does.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dicmd_fixture.h"

namespace fs = std::filesystem;
using namespace dicmd_test;

namespace {

bool installer_built() { return fs::exists(bin_path("dic.cmp")) && fs::exists(bin_path("descom")); }

// A dictionary directory holding the installed word list.
class WordList : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installer_built()) GTEST_SKIP() << "dic.cmp or descom is not built";
    write_file(scratch.file("nothing.tsv"), "");
    const Outcome r = dicmd(home(), {"import", "nothing.tsv"}, "", {}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  fs::path home() const { return scratch.path() / "dic"; }
  Outcome run(const std::vector<std::string>& args) const { return dicmd(home(), args); }
  ScratchDir scratch;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The lines of a dictd index that end in this TAB, offset, TAB, length.
size_t count_lines_ending(const std::string& index, const std::string& pointer) {
  size_t n = 0;
  for (const std::string& line : lines_of(index))
    if (line.size() >= pointer.size() && line.compare(line.size() - pointer.size(), pointer.size(), pointer) == 0) ++n;
  return n;
}

// The lines of look's output whose headword and translation are these.
size_t answers_of(const std::string& out, const std::string& headword_tab_translation) {
  size_t n = 0;
  for (const std::string& line : lines_of(out))
    if (line == headword_tab_translation || line.rfind(headword_tab_translation + "\t", 0) == 0) ++n;
  return n;
}

// The small accented letters of Latin-1 in UTF-8 (C3 A0..C3 BF, the
// division sign aside): none of them belongs in a text shown in capitals.
bool holds_small_accented(const std::string& utf8) {
  for (size_t i = 0; i + 1 < utf8.size(); ++i)
    if (static_cast<unsigned char>(utf8[i]) == 0xC3 && static_cast<unsigned char>(utf8[i + 1]) >= 0xA0 &&
        static_cast<unsigned char>(utf8[i + 1]) != 0xB7)
      return true;
  return false;
}

// A pair that differs from a stored one only in the case of its accented
// letters is the stored pair: import adds nothing, and a dictionary that
// holds both (a word added in capitals) answers it once.
TEST_F(WordList, AWordInAnotherCaseOfItsAccentsIsTheSameWord) {
  const struct {
    const char* line;        // an import line in capitals
    const char* looked_up;   // a word that finds it
    const char* shown;       // look's answer for it
  } cases[] = {
      {"CAMIÓN\tCAMIÓN", "camión", "CAMIÓN\tCAMIÓN"},
      {"NUMERACIÓN\tNUMBERACIÓN", "numeracion", "NUMERACIÓN\tNUMBERACIÓN"},
      {"CANTARÍN\tCANTARIEGU", "CANTARÍN", "CANTARÍN\tCANTARIEGU"},
      {"ast-spa\tCAMIÓN\tCAMIÓN", "camión", "CAMIÓN\tCAMIÓN"},
  };
  const std::string before = dictionary_bytes(home());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    write_file(scratch.file("in.tsv"), std::string(c.line) + "\n");
    const Outcome r = dicmd(home(), {"import", scratch.file("in.tsv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" 0 entries added"), std::string::npos) << r.out;
    EXPECT_EQ(dictionary_bytes(home()), before);
  }
  // The same pairs stored in capitals beside the word list's, as the
  // dictionary program stores a word typed in capitals.
  write_dictionary(home(), {entry('E', "CAMIÓN", "CAMIÓN"), entry('E', "NUMERACIÓN", "NUMBERACIÓN"),
                            entry('E', "CANTARÍN", "CANTARIEGU"), entry('I', "CAMIÓN", "CAMIÓN")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const bool asturian = std::string(c.line).rfind("ast-spa", 0) == 0;
    const Outcome r = run(asturian ? std::vector<std::string>{"look", "--exact", "-a", c.looked_up}
                                   : std::vector<std::string>{"look", "--exact", c.looked_up});
    EXPECT_EQ(answers_of(r.out, c.shown), 1u) << r.out;
  }
  // The exports list it once, its translations together.
  const fs::path out = scratch.path() / "out";
  ASSERT_EQ(run({"export", "--format", "dictd", "--to", out.string()}).status, 0);
  const std::vector<std::string> index = lines_of(read_file((out / "spa-ast.index").string()));
  EXPECT_EQ(std::count_if(index.begin(), index.end(), [](const std::string& l) { return l.rfind("camión\t", 0) == 0; }),
            1);
}

// Every text a command shows in capitals has its accented letters in
// capitals; the stored bytes stay, and an export comes back as it was.
TEST_F(WordList, TextShownInCapitalsHasAccentedCapitals) {
  const Outcome forms = run({"forms", "camión"});
  EXPECT_EQ(forms.out.rfind("CAMIÓN\tCAMIÓN\n", 0), 0u) << forms.out;
  const Outcome help = run({"look", "--help"});
  EXPECT_NE(help.out.find("camion finds CAMIÓN"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("nino finds NIÑO"), std::string::npos) << help.out;

  const Outcome tsv = run({"export"});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  EXPECT_FALSE(holds_small_accented(tsv.out));
  EXPECT_NE(tsv.out.find("spa-ast\tNUMERACIÓN\tNUMBERACIÓN\n"), std::string::npos);
  EXPECT_NE(tsv.out.find("spa-ast\tCANTARÍN\tCANTARIEGU\n"), std::string::npos);

  // The export imported into the dictionary it came from adds nothing;
  // into an empty directory it gives the same entries (stored with their
  // accented letters small, as the word list stores them).
  write_file(scratch.file("all.tsv"), tsv.out);
  const std::string before = dictionary_bytes(home());
  const Outcome again = run({"import", scratch.file("all.tsv")});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(" 0 entries added"), std::string::npos) << again.out;
  EXPECT_EQ(dictionary_bytes(home()), before);
  const fs::path copy = scratch.path() / "copy";
  const Outcome imported = dicmd(copy, {"import", "--empty", scratch.file("all.tsv")}, "", {}, scratch.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(sorted(lines_of(dicmd(copy, {"export"}).out)), sorted(lines_of(tsv.out)));
  const Outcome stored = dicmd(copy, {"look", "--strict", "CAMIóN"});
  EXPECT_EQ(stored.out.rfind("CAMIÓN\tCAMIÓN\n", 0), 0u) << stored.out;
}

// A headword stored with its accented initial made plain is shown with its
// real initial, which its mirror entry tells; where the mirrors disagree
// (este and éste are both stored ESTE) it is shown as stored.
TEST_F(WordList, AHeadwordShowsTheInitialItWasMadeFrom) {
  const struct {
    std::vector<std::string> args;
    const char* first;  // look's first line
  } cases[] = {
      {{"look", "árbol"}, "ÁRBOL\tÁRBOL"},
      {{"look", "arbol"}, "ÁRBOL\tÁRBOL"},
      {{"look", "ñu"}, "ÑU\tÑU"},
      {{"look", "-a", "ñu"}, "ÑU\tÑU"},
      {{"look", "--exact", "ángel"}, "ÁNGEL\tÁNXEL"},
      {{"look", "--strict", "-a", "arbole"}, "ÁRBOLE\tÁRBOL"},
      {{"look", "--json", "-n", "1", "ñandú"},
       "{\"direction\":\"spa-ast\",\"headword\":\"ÑANDÚ\",\"translation\":\"ÑANDÚ\",\"match\":\"exact\"}"},
      // Plain initials stay plain.
      {{"look", "--strict", "arbolada"}, "ARBOLADA\tARBOLÍU"},
      {{"look", "--exact", "este"}, "ESTE\tANGUAÑO"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first) << ::testing::PrintToString(c.args) << "\n" << r.out;
  }
  EXPECT_EQ(run({"look", "--exact", "este"}).out.find("ÉSTE"), std::string::npos);

  // Both exports list the headword so, and the dictd index points at its
  // article once.
  const fs::path out = scratch.path() / "out";
  ASSERT_EQ(run({"export", "--format", "dictd", "--to", out.string()}).status, 0);
  ASSERT_EQ(run({"export", "--format", "stardict", "--to", out.string()}).status, 0);
  const std::string index = read_file((out / "spa-ast.index").string());
  const std::string idx = read_file((out / "spa-ast" / "spa-ast.idx").string());
  for (const char* word : {"árbol", "ñu", "ángel"}) {
    SCOPED_TRACE(word);
    const size_t at = index.find(std::string("\n") + word + "\t");
    ASSERT_NE(at, std::string::npos);
    const std::string pointer = index.substr(at + 1 + std::strlen(word), index.find('\n', at + 1) - at - 1 - std::strlen(word));
    EXPECT_EQ(count_lines_ending(index, pointer), 1u) << pointer;
  }
  std::vector<std::string> words;  // the .idx: each word, NUL, offset and length (4 bytes each)
  for (size_t at = 0; at < idx.size();) {
    const size_t end = idx.find('\0', at);
    if (end == std::string::npos) break;
    words.push_back(idx.substr(at, end - at));
    at = end + 9;
  }
  const auto listed = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  for (const char* word : {"ÁRBOL", "ÑU", "ÑANDÚ", "ÁNGEL"}) EXPECT_TRUE(listed(word)) << word;
  for (const char* word : {"ARBOL", "NU", "NANDÚ"}) EXPECT_FALSE(listed(word)) << word;
}

// A slip answered by near spellings alone gives the word meant first.
TEST_F(WordList, ASlipGivesTheWordMeantFirst) {
  const struct {
    const char* typed;
    const char* first;  // the headword of look's first answer
  } cases[] = {
      {"cassa", "CASA"},       // a letter typed twice
      {"gatto", "GATO"},
      {"veranno", "VERANO"},
      {"perrp", "PERRO"},      // the key beside
      {"puetra", "PUERTA"},    // two letters swapped
      {"kamisa", "CAMISA"},    // a letter of the same sound
      {"vaile", "BAILE"},
      {"zielo", "CIELO"},
      {"cuaderon", "CUADERNO"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({"look", "-n", "1", c.typed});
    EXPECT_EQ(r.out.substr(0, r.out.find('\t')), c.first) << c.typed << "\n" << r.out;
    EXPECT_NE(r.out.find("(near)"), std::string::npos) << c.typed << "\n" << r.out;
  }
}

}  // namespace
