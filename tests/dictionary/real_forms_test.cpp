// The form tier over the installed word list (the build's dic.cmp) with the
// real analysers: forms typed without their accents, with an accented or ñ
// initial, longer than a stored headword, and the lemmas the analysers know
// under another shape than the dictionary's headword; and the inflection of
// a headword stored with a plain initial.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dictionary/form_index.h"
#include "dictionary/lookup.h"
#include "dictionary/word_forms.h"
#include "tests/dictionary/memory_index.h"
#include "tools/archive/dic_archive.h"

namespace {

class RealForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string archive = std::string(DIC_BIN_DIR) + "/dic.cmp";
    if (!std::filesystem::exists(archive)) return;
    std::vector<EntryValue> values;
    bool io_failed = false;
    if (archive_read_file(archive, values, io_failed) != ArchiveError::ok) return;
    index_ = new MemoryIndex;
    index_->add_values(std::move(values));
  }
  static void TearDownTestSuite() {
    delete index_;
    index_ = nullptr;
  }
  void SetUp() override {
    if (index_ == nullptr) GTEST_SKIP() << "no dic.cmp in " << DIC_BIN_DIR << " (dict-freedict-spa-ast missing)";
    std::string why;
    ASSERT_TRUE(word_analysis_available(Language::kCastilian, &why)) << why;
  }

  // The headwords (UTF-8, as stored) of the answers of one kind.
  static std::set<std::string> headwords(char direction, const std::string& typed, MatchKind kind) {
    LookupOptions options;
    std::string word;
    EXPECT_TRUE(lookup_word_from_typed(typed, TextCoding::kUtf8, &word, &options.typed));
    std::set<std::string> out;
    for (const LookupAnswer& a : dictionary_lookup(*index_, direction, word, options).answers)
      if (a.match == kind) out.insert(lookup_utf8(entry_headword(a.value)));
    return out;
  }

  static MemoryIndex* index_;
};

MemoryIndex* RealForms::index_ = nullptr;

struct Case {
  char direction;
  const char* typed;
  std::vector<const char*> lemmas;  // stored headwords among the form answers
};

const std::vector<Case>& form_cases() {
  static const std::vector<Case> cases = {
      // accents the writer left out
      {'E', "cantabamos", {"CANTAR"}},
      {'E', "comio", {"COMER"}},
      {'E', "habia", {"HABER"}},
      {'I', "cantabemos", {"CANTAR"}},
      // an accented or ñ initial, read as typed; the headword is stored
      // under its plain capital
      {'E', "árboles", {"ARBOL"}},
      {'E', "índices", {"INDICE"}},
      {'E', "última", {"ULTIMO", "ULTIMAR"}},
      {'E', "ÚLTIMA", {"ULTIMO", "ULTIMAR"}},
      {'I', "ñeros", {"NERU"}},
      // longer than the fifteen characters of a stored headword
      {'E', "representaciones", {"REPRESENTACIóN"}},
      // the Asturian analyser knows carauterísticu, an adjective; its
      // feminine is the headword
      {'I', "carauterístiques", {"CARAUTERíSTICU", "CARAUTERíSTICA"}},
      // Asturian plurals of -ín are -inos: xardines is no word of the
      // analyser's, xardinos is
      {'I', "xardinos", {"XARDíN"}},
  };
  return cases;
}

TEST_F(RealForms, EachFormFindsTheHeadwordOfItsLemma) {
  for (const Case& c : form_cases()) {
    const std::set<std::string> found = headwords(c.direction, c.typed, MatchKind::kForm);
    for (const char* lemma : c.lemmas)
      EXPECT_TRUE(found.count(lookup_utf8(lookup_cp850(lemma)))) << c.typed << ": no " << lemma << " among "
                                                                   << ::testing::PrintToString(found);
  }
  // The nearest headwords were all that these found.
  EXPECT_TRUE(headwords('E', "comio", MatchKind::kNear).empty());
  EXPECT_TRUE(headwords('E', "árboles", MatchKind::kNear).empty());
}

// The form index of those lemmas' headwords gives the same answers, in a
// directory that holds it.
TEST_F(RealForms, TheFormIndexFindsWhatTheAnalyserFinds) {
  std::vector<std::string> lemmas;
  for (const Case& c : form_cases())
    for (const char* lemma : c.lemmas) lemmas.push_back(std::string(1, c.direction) + lookup_cp850(lemma));
  char name[] = "/tmp/dic-form-index-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path dir = name;
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::string problem;
  ASSERT_TRUE(form_index_write(kFormIndexFile, lemmas, nullptr, 1, 2, &problem)) << problem;
  const std::unique_ptr<FormIndex> index = FormIndex::open(kFormIndexFile, &problem);
  ASSERT_NE(index, nullptr) << problem;
  EXPECT_TRUE(index->made_from(1, 2));
  for (const Case& c : form_cases()) {
    std::vector<IndexedReading> readings;
    std::string word;
    std::string typed;
    ASSERT_TRUE(lookup_word_from_typed(c.typed, TextCoding::kUtf8, &word, &typed));
    ASSERT_TRUE(index->readings(c.direction, analysed_spellings({lookup_utf8(typed), lookup_utf8(word)}), &readings));
    // The Asturian generator makes cantábamos, which the analyser reads
    // beside cantábemos: the analyser answers what the index lacks.
    EXPECT_EQ(readings.empty(), std::string(c.typed) == "cantabemos") << c.typed;
    const std::set<std::string> found = headwords(c.direction, c.typed, MatchKind::kForm);
    for (const char* lemma : c.lemmas)
      EXPECT_TRUE(found.count(lookup_utf8(lookup_cp850(lemma)))) << c.typed << ": no " << lemma << " among "
                                                                   << ::testing::PrintToString(found);
  }
  std::filesystem::current_path(was);
  std::filesystem::remove_all(dir);
}

// A headword stored with a plain initial (AGUILA, ARBOL) is inflected as
// the analyser spells its lemma, and so is its translation.
TEST_F(RealForms, AHeadwordStoredPlainIsInflected) {
  struct Case {
    Language language;
    const char* headword;
    const char* plural;
  };
  const Case cases[] = {
      {Language::kCastilian, "AGUILA", "águilas"},
      {Language::kCastilian, "ARBOL", "árboles"},
      {Language::kAsturian, "XARDIN", "xardinos"},
  };
  for (const Case& c : cases) {
    bool plural = false;
    for (const InflectionRow& r : inflection(c.language, c.headword))
      plural = plural || (r.tags.find("<pl>") != std::string::npos && r.form == c.plural);
    EXPECT_TRUE(plural) << c.headword;
  }
  const std::vector<InflectionRow> arbol = inflection(Language::kCastilian, "ARBOL");
  const std::vector<InflectionRow> asturian = inflection_like(Language::kAsturian, "ARBOL", arbol);
  bool plural = false;
  for (const InflectionRow& r : asturian) plural = plural || r.form == "árboles";
  EXPECT_TRUE(plural) << ::testing::PrintToString(asturian.size());
}

}  // namespace
