// The look-up's tiers, with the real analysers of apertium-spa-ast, over a
// small index of entries that mirror the installed dictionary's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/accent_folding.h"
#include "dictionary/lookup.h"
#include "dictionary/near_spelling.h"
#include "dictionary/word_forms.h"
#include "tests/dictionary/memory_index.h"

namespace {

// Checks the dictionary look-up from typed text to an ordered list of answers, then the pieces
// under it: typed-word clean-up, accent folding, near spellings and the analysers. The fixture
// tests fill an in-memory index, run one word through look, and flatten the result with shown, so
// that order, kind and number of answers are compared in one go. The literals are mostly UTF-8
// while the index works in CP850, so the helpers convert on the way in and again on the way out.
std::string cp(const std::string& utf8) { return lookup_cp850(utf8); }

// "kind HEADWORD=TRANSLATION" for each answer, UTF-8.
std::vector<std::string> shown(const LookupResult& r) {
  std::vector<std::string> out;
  for (const LookupAnswer& a : r.answers) {
    std::string kind = match_kind_name(a.match);
    // The mark keeps apart a prefix answer that does not begin with the word as typed: for cana,
    // CAñA shows as prefix~, while CASADO for casa is a bare prefix.
    if (a.match == MatchKind::kPrefix && !a.as_typed) kind += "~";
    out.push_back(kind + " " + lookup_utf8(entry_headword(a.value)) + "=" + lookup_utf8(entry_translation(a.value)));
  }
  return out;
}

// A non-void function cannot use ASSERT_TRUE, so a word that fails to convert is recorded as a
// failure and the look-up still runs.
LookupResult look(MemoryIndex& index, char direction, const std::string& typed, LookupOptions options = {}) {
  std::string word;
  EXPECT_TRUE(lookup_word_from_typed(typed, TextCoding::kUtf8, &word));
  return dictionary_lookup(index, direction, word, options);
}

class LookupTest : public ::testing::Test {
 protected:
  // Headwords are stored with a plain capital first and small accented letters inside, as in
  // NANDú, which is the shape a typed word is brought to. CANTAR is there twice, so one form can
  // give two answers. CASAR is added before CASADO but expected after it: answers follow the
  // index's order, not the order of adding.
  void SetUp() override {
    for (const auto& [d, h, t] : std::vector<std::tuple<char, const char*, const char*>>{
             {'E', "CANCIóN", "CANCIóN"},       {'E', "CANCIONERO", "CANCIONERU"}, {'E', "CANTAR", "CANTAR"},
             {'E', "CANTAR", "CANTÁU"},         {'E', "CASA", "CASA"},            {'E', "CASAR", "CASAR"},
             {'E', "CASADO", "CASÁU"},          {'E', "TENER", "TENER"},          {'E', "PERRO", "PERRU"},
             {'E', "PERA", "PERA"},             {'E', "NANDú", "ÑANDú"},          {'E', "ARBOL", "ÁRBOLE"},
             {'E', "CAñA", "CAÑA"},             {'E', "CANA", "CANA"},
             {'I', "TENER", "TENER"},           {'I', "TIENDA", "TIENDA"},        {'I', "TIENRU", "TIERNO"},
             {'I', "TIENTU", "TIENTO"},         {'I', "CASA", "CASA"},            {'I', "CASAR", "CASAR"},
         })
      index.add(d, cp(h), cp(t));
  }
  MemoryIndex index;
};

TEST_F(LookupTest, AnswersComeTierByTierWithoutRepeats) {
  struct Case {
    char direction;
    const char* typed;
    std::vector<std::string> answers;
  };
  // Casas gives two forms because it is both the plural of casa and a part of the verb casar. For
  // cnatar, CANTAR is one swap away and CASAR two edits, hence their order.
  const std::vector<Case> cases = {
      // the word folded before the entries that begin with it
      {'E', "cancion", {"folded CANCIóN=CANCIóN", "prefix CANCIONERO=CANCIONERU"}},
      // a form before today's list; Asturian tien is a form of TENER
      {'I', "tien", {"form TENER=TENER", "prefix TIENDA=TIENDA", "prefix TIENRU=TIERNO", "prefix TIENTU=TIENTO"}},
      {'E', "cantábamos", {"form CANTAR=CANTAR", "form CANTAR=CANTÁU"}},
      {'E', "tengo", {"form TENER=TENER"}},
      {'E', "casas", {"form CASA=CASA", "form CASAR=CASAR"}},
      {'I', "cases", {"form CASA=CASA", "form CASAR=CASAR"}},
      // a headword: no lemmas asked for, its entries first as in the index
      {'E', "casa", {"exact CASA=CASA", "prefix CASADO=CASÁU", "prefix CASAR=CASAR"}},
      // ñ is a letter of its own for the headword (CANA is not CAñA), and
      // one with n for the beginning, after the entries of the word
      {'E', "cana", {"exact CANA=CANA", "prefix~ CAñA=CAÑA"}},
      // an accented initial is looked up under its plain capital
      {'E', "ñandú", {"exact NANDú=ÑANDú"}},
      {'E', "Árbol", {"exact ARBOL=ÁRBOLE"}},
      // slips: found only by near spellings, nearest first
      {'E', "perrro", {"near PERRO=PERRU"}},
      {'E', "cnatar", {"near CANTAR=CANTAR", "near CANTAR=CANTÁU", "near CASAR=CASAR"}},
      // a word that nothing is near
      {'E', "xylofón", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(shown(look(index, c.direction, c.typed)), c.answers);
  }
}

TEST_F(LookupTest, TheReadingOfAFormIsGivenInWords) {
  const LookupResult r = look(index, 'E', "cantábamos");
  ASSERT_FALSE(r.answers.empty());
  // The lemma comes in the analyser's small letters, although the headword it led to is stored in
  // capitals.
  EXPECT_EQ(r.answers[0].lemma, "cantar");
  EXPECT_EQ(r.answers[0].reading, "<vblex><pii><p1><pl>");
  EXPECT_EQ(reading_in_words(r.answers[0].reading, ReadingTongue::kEnglish),
            "verb, imperfect indicative, 1st person plural");
  // The trip through CP850 and back shows that the Asturian wording, ª included, survives the
  // program's own character set.
  EXPECT_EQ(lookup_utf8(lookup_cp850(reading_in_words("<vblex><pri><p3><sg>", ReadingTongue::kAsturian))),
            "verbu, presente d'indicativu, 3ª persona singular");
}

TEST_F(LookupTest, PlainListIsTodaysListAndStrictGivesItAlone) {
  EXPECT_TRUE(look(index, 'E', "casa").plain_list());
  EXPECT_TRUE(look(index, 'E', "cas").plain_list());
  EXPECT_FALSE(look(index, 'E', "cancion").plain_list());
  EXPECT_FALSE(look(index, 'E', "perrro").plain_list());
  LookupOptions strict;
  // Strict drops the folded, form and near tiers. CANCIóN is lost for cancion because its ó is
  // another byte than O, while CANCIONERO begins with the typed letters and stays.
  strict.strict = true;
  EXPECT_EQ(shown(look(index, 'E', "cancion", strict)), std::vector<std::string>{"prefix CANCIONERO=CANCIONERU"});
  EXPECT_EQ(shown(look(index, 'I', "tien", strict)),
            (std::vector<std::string>{"prefix TIENDA=TIENDA", "prefix TIENRU=TIERNO", "prefix TIENTU=TIENTO"}));
  EXPECT_TRUE(look(index, 'E', "perrro", strict).answers.empty());
}

TEST_F(LookupTest, PrefixLimitStopsTheListAndSaysThereIsMore) {
  LookupOptions first;
  // A limit of 0 lists no prefix entries but still reports that some exist, so found() holds with
  // an empty list.
  first.prefix_limit = 0;
  const LookupResult r = look(index, 'E', "cas", first);
  EXPECT_TRUE(r.answers.empty());
  EXPECT_TRUE(r.prefix_more);
  EXPECT_TRUE(r.found());
  EXPECT_TRUE(r.plain_list());
  // with the exact entries of the word and nothing more
  const LookupResult casa = look(index, 'E', "casa", first);
  // The limit does not count exact entries: CASA is given, while CASADO and CASAR only set
  // prefix_more.
  EXPECT_EQ(shown(casa), std::vector<std::string>{"exact CASA=CASA"});
  EXPECT_TRUE(casa.prefix_more);
}

// Only the initial loses its accent: úTIL becomes UTIL, but camión keeps its small ó. Seventeen
// letters are cut to the headword's 15, and empty input succeeds with an empty word.
TEST(TypedWord, IsTrimmedUpperCasedAndGetsAPlainInitial) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  casa  ", "CASA"}, {"camión", "CAMIóN"}, {"ñisu", "NISU"}, {"Ávila", "AVILA"},
      {"úTIL", "UTIL"},     {"1abc", "1ABC"},     {"", ""},         {"abcdefghijklmnopq", "ABCDEFGHIJKLMNO"},
  };
  for (const auto& [typed, want] : cases) {
    std::string word;
    ASSERT_TRUE(lookup_word_from_typed(typed, TextCoding::kUtf8, &word)) << typed;
    EXPECT_EQ(lookup_utf8(word), want) << typed;
  }
  std::string word;
  EXPECT_FALSE(lookup_word_from_typed("\xff\xfe", TextCoding::kUtf8, &word));
  // The byte A4 cannot begin a UTF-8 character, so this word is readable only because the coding
  // is given.
  ASSERT_TRUE(lookup_word_from_typed("\xa4isu", TextCoding::kCp850, &word));  // ñisu in CP850
  EXPECT_EQ(word, "NISU");
}

TEST(AccentFolding, FoldsCaseAndAccentsButKeepsEnye) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"canción", "CANCION"}, {"ÁRBOL", "ARBOL"}, {"pingüino", "PINGUINO"}, {"caña", "CAÑA"},
      {"CAÑA", "CAÑA"},       {"façade", "FACADE"}, {"1-2", "1-2"},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(lookup_utf8(accent_fold(cp(text))), folded) << text;
  // The cast keeps a CP850 byte above 127 from turning negative where char is signed.
  EXPECT_EQ(plain_initial(static_cast<unsigned char>(cp("ñ")[0])), 'N');
  EXPECT_EQ(plain_initial('1'), 0);
}

// Distances are in half edits: an insertion, deletion, replacement or swap of neighbours costs 2,
// and n against ñ costs 1. Anything over the bound comes back as bound plus one: ABCDEF to ABC
// needs three deletions, 6 halves, and gives 5, while two insertions give exactly 4.
TEST(NearSpelling, CountsEditsTranspositionsAndEnye) {
  struct Case {
    const char* a;
    const char* b;
    int halves;  // bound 4
  };
  const std::vector<Case> cases = {
      {"PERRO", "PERRO", 0}, {"PERRRO", "PERRO", 2}, {"PREO", "PERO", 2},   {"CNATAR", "CANTAR", 2},
      {"CANA", "CAÑA", 1},   {"CAÑA", "CANA", 1},    {"CASA", "CAMA", 2},   {"ABCDEF", "ABC", 5},
      {"PERRO", "GATO", 5},  {"", "AB", 4},          {"CANCOIN", "CANCION", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(near_distance_halves(cp(c.a), cp(c.b), 4), c.halves) << c.a << " " << c.b;
}

TEST(NearSpelling, NearestFirstAtMostTheAskedNumber) {
  NearSpelling near({"CAZA", "CASA", "CASAS", cp("CAñA"), "MASA", "PERRO", "CAZA"});
  const auto hits = near.nearest("CANA", 4);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].headword, cp("CAñA"));
  EXPECT_DOUBLE_EQ(hits[0].distance, 0.5);
  EXPECT_EQ(hits[1].headword, "CAZA");  // two entries: before CASA, of one
  EXPECT_EQ(hits[2].headword, "CASA");
  EXPECT_EQ(hits[3].headword, "CASAS");  // a letter left out: a likelier slip than MASA's second change
  EXPECT_EQ(near.size(), 6u);
  EXPECT_TRUE(near.nearest("ZZZZZZ").empty());
}

// Among headwords of one distance the slip people make comes first, before
// a headword of the word's own length or of more entries.
TEST(NearSpelling, TheLikelierSlipComesFirstAmongEquals) {
  struct Case {
    const char* typed;
    const char* meant;
    std::vector<std::string> others;  // as near, listed first and given more entries
  } cases[] = {
      {"CASSA", "CASA", {"CASPA", "CASTA", "CAUSA"}},  // a letter typed twice
      {"PERO", "PERRO", {"PEDO", "PESO"}},              // one of a double left out
      {"CAMON", "CAMIóN", {"CAñON"}},                   // a letter left out
      {"GARCIAS", "GRACIAS", {"GARCIA"}},               // two letters swapped
      {"CASQ", "CASA", {"CASO"}},                       // the key beside
      {"JENTE", "GENTE", {"LENTE"}},                    // the letter of the same sound
      {"SAPATO", "ZAPATO", {"SAPITO"}},                 // s for z
  };
  for (const Case& c : cases) {
    std::vector<std::string> headwords;
    for (const std::string& o : c.others) headwords.insert(headwords.end(), 2, cp(o));
    headwords.push_back(cp(c.meant));
    const auto hits = NearSpelling(headwords).nearest(cp(c.typed));
    ASSERT_EQ(hits.size(), c.others.size() + 1) << c.typed;
    EXPECT_EQ(hits[0].headword, cp(c.meant)) << c.typed;
    for (const NearHeadword& h : hits) EXPECT_EQ(h.distance, hits[0].distance) << c.typed << " " << h.headword;
    EXPECT_LT(near_slip_cost(accent_fold(cp(c.typed)), accent_fold(cp(c.meant))),
              near_slip_cost(accent_fold(cp(c.typed)), accent_fold(cp(c.others[0]))))
        << c.typed;
  }
}

TEST(WordForms, AnalysersAndGeneratorsOfBothLanguages) {
  std::string why;
  ASSERT_TRUE(word_forms_available(Language::kCastilian, &why)) << why;
  ASSERT_TRUE(word_forms_available(Language::kAsturian, &why)) << why;
  const auto tengo = word_readings(Language::kCastilian, "tengo");
  ASSERT_FALSE(tengo.empty());
  EXPECT_EQ(tengo[0].lemma, "tener");
  EXPECT_EQ(tengo[0].tags, "<vblex><pri><p1><sg>");
  EXPECT_TRUE(word_readings(Language::kCastilian, "xqzt").empty());
  // The slash and angle brackets are markup in Apertium's stream format, and a word holding them
  // gets no readings.
  EXPECT_TRUE(word_readings(Language::kCastilian, "a/b<c>").empty());
  // Generation runs the other way, from lemma and tags to a form; the same request gives tien or
  // tiene by language.
  EXPECT_EQ(word_form(Language::kAsturian, "tener", "<vblex><pri><p3><sg>"), "tien");
  EXPECT_EQ(word_form(Language::kCastilian, "tener", "<vblex><pri><p3><sg>"), "tiene");
  EXPECT_EQ(word_form(Language::kAsturian, "casa", "<n><f><pl>"), "cases");
  EXPECT_EQ(word_form(Language::kAsturian, "xqzt", "<n><f><pl>"), "");
}

TEST(WordForms, InflectionOfAVerbAndANounSideBySide) {
  const auto cantar = inflection(Language::kCastilian, "cantar");
  // A lower bound leaves room for the language data to grow, and stops the test before cantar[0]
  // if the table is empty.
  ASSERT_GE(cantar.size(), 40u);
  EXPECT_EQ(cantar[0].form, "cantar");
  bool saw_canto = false;
  for (const InflectionRow& r : cantar) saw_canto = saw_canto || (r.tags == "<vblex><pri><p1><sg>" && r.form == "canto");
  EXPECT_TRUE(saw_canto);
  // The Asturian table follows the rows of the Castilian one, so the same index means the same
  // tags in both. The size must match before the loop reads asturian[i].
  const auto asturian = inflection_like(Language::kAsturian, "cantar", cantar);
  ASSERT_EQ(asturian.size(), cantar.size());
  for (size_t i = 0; i < cantar.size(); ++i) {
    if (cantar[i].tags == "<vblex><pri><p2><sg>") {
      EXPECT_EQ(asturian[i].form, "cantes");
    }
  }
  const auto casa = inflection(Language::kCastilian, "casa");
  ASSERT_GE(casa.size(), 2u);
  EXPECT_EQ(casa[0].tags, "<n><f><sg>");
  EXPECT_EQ(casa[1].form, "casas");
}

}  // namespace
