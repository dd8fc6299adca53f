// The main screens and the look-up of a word: the direction screens, the
// checks of a typed word, the prefix search, the translation prompt and the
// storing of a new pair in one or both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "dictionary/word_history.h"
#include "tests/app/app_fixture.h"

using namespace keys;

namespace {

const std::string kTitleCastilian = "Castell\xA0n-Astur ";
const std::string kTitleAsturian = "Astur-Castell\xA0n ";
const std::string kSuffix = ".Cinque una Tecla pa siguir ";

// The word field of row 6 at col shows text (padded to 15) in its colours.
void field_shows(Check& c, int col, const std::string& text) {
  c.at(6, col, (text + std::string(15, ' ')).substr(0, 15));
  c.equal("field attribute", Screen::attr(6, col), 0x71);
}

TEST(AppMainScreen, TitlesFieldsTabAndEnd) {
  AppDir dir;
  const FlowResult r = run_flow({
      {"", [](Check& c) {
         c.at(2, 62, kTitleCastilian);
         c.equal("title attribute", Screen::attr(2, 62), 0x3F);
         field_shows(c, 7, "");
       }},
      {"casa" + kTab, [](Check& c) {
         c.at(2, 62, kTitleAsturian);
         field_shows(c, 35, "");
       }},
      {"xe" + kTab, [](Check& c) {  // TAB keeps the word of each screen
         c.at(2, 62, kTitleCastilian);
         field_shows(c, 7, "casa");
       }},
      {kTab, [](Check& c) { field_shows(c, 35, "xe"); }},
      {kPgDn + "s", [](Check& c) {  // a key outside the list does not leave the field
         c.at(2, 62, kTitleAsturian);
         field_shows(c, 35, "se");
       }},
      {kEnd, nullptr},
  });
  expect_clean_run(r, 5);
  for (const std::string& row : r.final_screen) EXPECT_EQ(row, std::string(80, ' '));
}

TEST(AppMainScreen, EscEndsTheProgram) {
  AppDir dir;
  expect_clean_run(run_flow({{kEsc, nullptr}}), 0);
}

// Messages of the word check: the text on line 25 from column 20, then the
// field as the key that follows leaves it.
struct BadWord {
  const char* typed;
  const char* message;
  const char* field_after;
};

class AppWordCheck : public ::testing::TestWithParam<BadWord> {};

TEST_P(AppWordCheck, ShowsTheMessageAndMendsTheField) {
  AppDir dir;
  const BadWord bad = GetParam();
  const FlowResult r = run_flow({
      {std::string(bad.typed) + kReturn, [&](Check& c) {
         c.at(25, 20, std::string(bad.message) + kSuffix);
         c.equal("message attribute", Screen::attr(25, 20), 0xB0);
       }},
      {"x", [&](Check& c) {
         c.at(25, 1, std::string(80, ' '));
         field_shows(c, 7, bad.field_after);
       }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 2);
  EXPECT_TRUE(live_records().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppWordCheck,
    ::testing::Values(BadWord{"casa grande", "Solu pall. cencielles", "casa "},
                      BadWord{"1abc", "U>\xE9TIL,N>\xA5ISU,E>\x90LIGU", ""},
                      BadWord{"-abc", "U>\xE9TIL,N>\xA5ISU,E>\x90LIGU", ""}),
    [](const auto& info) {
      // Code-page bytes above ASCII are spelt in hex: "\xA4isu" is xA4isu.
      std::string n;
      for (const char* p = info.param.typed; *p; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        if (isalnum(ch))
          n += *p;
        else if (ch < 0x80)
          n += '_';
        else
          n += "x" + std::string(1, "0123456789ABCDEF"[ch >> 4]) + "0123456789ABCDEF"[ch & 15];
      }
      return n;
    });

TEST(AppLookUp, BlankWordIsIgnored) {
  AppDir dir;
  const FlowResult r = run_flow({
      {"   " + kReturn, [](Check& c) {
         c.at(25, 1, std::string(80, ' '));
         c.equal("cursor row", Screen::cursor_row(), 6);
         c.equal("cursor col", Screen::cursor_col(), 7);
       }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 1);
}

TEST(AppLookUp, TrimmedUpperCasedPrefixSearch) {
  AppDir dir;
  write_dictionary({entry('E', "CASA", "CASA"), entry('I', "CASA", "CASA")});
  const FlowResult r = run_flow({
      {"  casa  " + kReturn, [](Check& c) {  // found: the list opens on CASA
         c.at(11, 7, "CASA           ");
         c.at(6, 7, "CASA           ");
       }},
      {kEsc, [](Check& c) { field_shows(c, 7, ""); }},
      {"cas" + kReturn, [](Check& c) { c.at(11, 7, "CASA           "); }},  // a prefix
      {kEsc + "casa grande" + kReturn + "x" + kReturn, [](Check& c) {  // "casa " again
         c.at(11, 7, "CASA           ");
       }},
      {kEsc + "casaszq" + kReturn, [](Check& c) {  // longer than the headword, no form of it: the prompt
         if (Screen::text(11, 7, 4) == "CASA") c.fail("the list opened for CASASZQ");
         c.equal("cursor row", Screen::cursor_row(), 6);
         c.equal("cursor col", Screen::cursor_col(), 35);
       }},
      {kTab, [](Check& c) { field_shows(c, 7, ""); }},  // TAB: nothing stored, field emptied
      {kEsc, nullptr},
  });
  expect_clean_run(r, 6);
  EXPECT_EQ(live_records().size(), 2u);
}

// An accented initial is looked up, and stored, under its plain capital, as
// the installer stores such words.
TEST(AppLookUp, AccentedInitialIsTakenAsItsPlainCapital) {
  AppDir dir;
  const FlowResult r = run_flow({
      {"\xA4" "and\xA3" + kReturn + "\xA4" "and\xA3" + kReturn, [](Check& c) { field_shows(c, 7, ""); }},
      {"\xA4" "and\xA3" + kReturn, [](Check& c) {  // found again the same way
         // Shown in capitals (NANDÚ, ÑANDÚ); stored as typed, a-z upper-cased.
         c.at(11, 7, "NAND\xE9           ");
         c.at(11, 35, "\xA5" "AND\xE9               ");
       }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 2);
  EXPECT_EQ(live_records(), (std::vector<std::string>{entry('E', "NAND\xA3", "\xA4" "AND\xA3"), entry('I', "NAND\xA3", "NAND\xA3")}));
}

// The answers of the look-up beyond the entries that begin with the word: a
// form of a headword, the word with its accents folded, near spellings; the
// list's screen and keys stay, line 25 says how the first answer was found.
TEST(AppLookUp, FormsFoldedAccentsAndNearSpellings) {
  AppDir dir;
  write_dictionary({entry('E', "CANCI\xA2N", "CANCI\xA2N"), entry('E', "CANCIONERO", "CANCIONERU"),
                    entry('E', "CANTAR", "CANTAR"), entry('E', "PERRO", "PERRU"), entry('I', "TENER", "TENER"),
                    entry('I', "TIENDA", "TIENDA")});
  const FlowResult r = run_flow({
      {"cant\xA0" "bamos" + kReturn, [](Check& c) {
         c.at(11, 7, "CANTAR         ");
         c.at(6, 7, "CANTAR         ");
         // In capitals, and in the short names where the words would be cut.
         c.at(25, 1, "CANT\xB5" "BAMOS ye forma de CANTAR: pret. imperf. 1\xA6 pl.  ");
       }},
      {kEsc + "cancion" + kReturn, [](Check& c) {
         c.at(11, 7, "CANCI\xE0N        ");
         c.at(12, 7, "CANCIONERO     ");
         c.at(25, 1, "CANCION: atopada ensin mirar acentos nin may\xA3scules");
       }},
      {kEsc + kTab + "tien" + kReturn, [](Check& c) {  // a form first, then the entries that begin with it
         c.at(11, 35, "TENER          ");
         c.at(12, 35, "TIENDA         ");
       }},
      {kEsc + kTab + "perrro" + kReturn, [](Check& c) {
         c.at(11, 7, "PERRO          ");
         c.at(25, 1, "\xA8Quer\xA1" "a dicir una d'estes? PERRRO nun ta. F2 amiesta PERRRO");
         c.at(21, 58, "F2     Amestar");
         c.at(20, 58, "F7     Guardar");  // the save key's line stays
       }},
      {kEsc, [](Check& c) { field_shows(c, 7, "perrro"); }},  // Esc: back to the word, to mend it
      {kReturn + kF2 + "perrru" + kReturn, [](Check& c) { field_shows(c, 7, ""); }},  // F2: added as typed
      {kEsc, nullptr},
  });
  expect_clean_run(r, 6);
  const auto records = live_records();
  EXPECT_EQ(std::count(records.begin(), records.end(), entry('E', "PERRRO", "PERRRU")), 1);
  EXPECT_EQ(std::count(records.begin(), records.end(), entry('I', "PERRRU", "PERRRO")), 1);
  expect_dictionary_sound();
}

// F5 on a list line: the forms of its headword beside its translation's in
// a box over the list, a page at a time; Esc puts the list back.
TEST(AppLookUp, TheFormsPanelShowsBothLanguagesAndGoes) {
  AppDir dir;
  write_dictionary({entry('E', "CANTAR", "CANTAR"), entry('I', "CASA", "CASA"), entry('E', "ARBOL", "\xB5RBOL")});
  std::vector<std::string> list_before;
  const FlowResult r = run_flow({
      {"cantar" + kReturn, [&](Check& c) {
         c.at(11, 7, "CANTAR         ");
         for (int row = 1; row <= 25; ++row) list_before.push_back(Screen::row(row));
       }},
      {kF5, [](Check& c) {
         c.at(5, 4, " Formes: CANTAR / CANTAR");
         c.at(6, 4, " infinitivu              cantar                  cantar ");
         c.at(9, 4, " pres. ind. 1\xA6 sing.     canto                   canto  ");
         c.at(10, 4, " pres. ind. 2\xA6 sing.     cantas                  cantes ");
       }},
      {kPgDn, [](Check& c) { c.at(6, 4, " pret. indef. 3\xA6 sing.   cant\xA2                   cant\xA2  "); }},
      {kEsc, [&](Check& c) {
         for (int row = 1; row <= 25; ++row) c.equal("row " + std::to_string(row), Screen::row(row), list_before[row - 1]);
       }},
      {kEsc + kTab + "cases" + kReturn + kF5, [](Check& c) {  // a form: its lemma's forms, Castilian at the left
         c.at(5, 4, " Formes: CASA / CASA");
         c.at(6, 4, " fem. sing.              casa                    casa   ");
         c.at(7, 4, " fem. pl.                casas                   cases  ");
       }},
      // A form with an accented initial, read as typed; its headword is
      // stored with a plain one, and inflected as the analyser spells it.
      {kEsc + kEsc + kTab + "\xA0rboles" + kReturn, [](Check& c) { c.at(11, 7, "ARBOL          "); }},
      {kF5, [](Check& c) {
         c.at(5, 4, " Formes: ARBOL / \xB5RBOL ");
         c.at(7, 4, " masc. pl.               \xA0rboles                 \xA0rboles ");
       }},
      {kEsc + kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 7);
}

// Without the analysers' data (a machine without apertium-spa-ast): no
// lemma answers, one line on the main screen naming the package, and the
// rest as before; F5 says the same and changes nothing.
TEST(AppLookUp, WithoutTheAnalysersTheRestAnswers) {
  AppDir dir;
  write_dictionary({entry('E', "CANTAR", "CANTAR"), entry('E', "CANCI\xA2N", "CANCI\xA2N")});
  setenv("DIC_WORD_FORMS_DIR", "/nonexistent/word-forms", 1);
  const FlowResult r = run_flow({
      {"cant\xA0" "bamos" + kReturn, [](Check& c) {  // nothing found: the translation prompt, as ever
         c.equal("cursor col", Screen::cursor_col(), 35);
       }},
      {kTab, [](Check& c) {
         c.at(25, 1, "Les formes de les pallabres precisen el paquete apertium-spa-ast");
         field_shows(c, 7, "");
       }},
      {"cancion" + kReturn, [](Check& c) { c.at(11, 7, "CANCI\xE0N        "); }},  // folded: still found
      {kF5, [](Check& c) { c.at(25, 1, "Les formes de les pallabres precisen el paquete apertium-spa-ast"); }},
      {kEsc + kEsc, nullptr},
  });
  unsetenv("DIC_WORD_FORMS_DIR");
  expect_clean_run(r, 4);
  EXPECT_EQ(live_records().size(), 2u);
}

TEST(AppLookUp, AccentedLetterInsideStaysAsTyped) {
  AppDir dir;
  const FlowResult r = run_flow({
      {"cami\xA2n" + kReturn + "camin" + kReturn, [](Check& c) { field_shows(c, 7, ""); }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 1);
  EXPECT_EQ(live_records(), (std::vector<std::string>{entry('E', "CAMI\xA2N", "CAMIN"), entry('I', "CAMIN", "CAMI\xA2N")}));
}

const std::string kNotFoundNote =
    " Nun ta nel diccionariu. Escriba la so torna y RETURN p'amestala; Esc, tornar.  ";

// A word that is not there is told on line 25; Esc in the translation
// prompt goes back to the word, kept in its field, storing nothing; End
// ends the program.
TEST(AppTranslationPrompt, NotFoundIsToldEscGoesBackToTheWordEndEnds) {
  {
    AppDir dir;
    const FlowResult r = run_flow({
        {"perro" + kReturn, [](Check& c) {
           c.at(25, 1, kNotFoundNote);
           c.equal("cursor col", Screen::cursor_col(), 35);
         }},
        {"perru" + kEsc, [](Check& c) {
           field_shows(c, 7, "perro");
           c.at(6, 35, std::string(20, ' '));
           c.at(25, 1, std::string(80, ' '));
         }},
        {kEsc, nullptr},
    });
    expect_clean_run(r, 2);
    EXPECT_TRUE(live_records().empty());
  }
  {
    AppDir dir;
    const FlowResult r = run_flow({{"perro" + kReturn + "perru" + kEnd, nullptr}});
    expect_clean_run(r, 0);
    EXPECT_TRUE(live_records().empty());
  }
}

// A word kept in its field to be mended (Esc from the translation prompt or
// from the list of near spellings) has the cursor after it: a character
// typed first replaces the whole word, Backspace and the arrows edit it.
// The word then looked up and stored is the one the field shows.
struct MendCase {
  const char* name;
  std::string typed;      // the word first looked up, RETURN, Esc
  std::string mend;       // the keys typed then
  std::string field;      // what the field shows
  int cursor_col;
};

class AppMendTheWord : public ::testing::TestWithParam<MendCase> {};

TEST_P(AppMendTheWord, TheCursorStandsAfterTheWordAndTypingReplacesIt) {
  const MendCase m = GetParam();
  AppDir dir;
  write_dictionary({entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO")});
  const FlowResult r = run_flow({
      {m.typed + kReturn + kEsc, [&](Check& c) {
         field_shows(c, 7, m.typed);
         c.equal("cursor col", Screen::cursor_col(), 7 + static_cast<long>(m.typed.size()));
       }},
      {m.mend, [&](Check& c) {
         field_shows(c, 7, m.field);
         c.equal("cursor row", Screen::cursor_row(), 6);
         c.equal("cursor col", Screen::cursor_col(), m.cursor_col);
       }},
      {kReturn + "x" + kReturn, [](Check& c) { field_shows(c, 7, ""); }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 3);
  std::string word = m.field;
  for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(live_records(), (std::vector<std::string>{entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO"),
                                                      entry('E', word, "X"), entry('I', "X", word)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppMendTheWord,
    ::testing::Values(MendCase{"TypingReplaces", "cassa", "sol", "sol", 10},
                      MendCase{"BackspaceErasesTheLastLetter", "cassa", kBackspace + kBackspace + "a", "casa", 11},
                      MendCase{"LeftThenOvertype", "cassa", kLeft + kLeft + "o", "casoa", 11},
                      MendCase{"NothingTypedKeepsTheWord", "cassa", "", "cassa", 12},
                      MendCase{"AfterTheNearSpellings", "perrro", "gato", "gato", 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppTranslationPrompt, ShiftF1EmptiesAndEmptyReturnAsksAgain) {
  AppDir dir;
  int beeps = 0;
  const FlowResult r = run_flow({
      {"perro" + kReturn + "xyz", [&](Check& c) {
         c.at(6, 35, "xyz");
         beeps = Screen::beeps();
       }},
      {kShiftF1, [&](Check& c) {
         c.equal("beeps", Screen::beeps(), beeps + 1);
         c.at(6, 35, std::string(20, ' '));
         c.equal("cursor col", Screen::cursor_col(), 35);
       }},
      {"   " + kReturn, [](Check& c) { c.at(25, 20, "Ha de haber torna" + kSuffix); }},
      {"x", [](Check& c) {
         c.at(25, 1, kNotFoundNote);
         c.equal("cursor col", Screen::cursor_col(), 35);
       }},
      {" perru " + kReturn, [](Check& c) { field_shows(c, 7, ""); }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 5);
  EXPECT_EQ(live_records(), (std::vector<std::string>{entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO")}));
  expect_dictionary_sound();
}

TEST(AppAddWord, OneWordBothWaysPhraseOneWayLongTranslationCut) {
  AppDir dir;
  const FlowResult r = run_flow({
      {"casa" + kReturn + "casa" + kReturn, [](Check& c) { field_shows(c, 7, ""); }},
      // CASONA lies near CASA: the list of near spellings, F2 to add it
      {"casona" + kReturn + kF2 + "casa grande" + kReturn, nullptr},
      {kTab + "ferrocarrilinos" + kReturn + "ferrocarrilesgrandes" + kReturn, [](Check& c) {
         c.at(2, 62, kTitleAsturian);
         field_shows(c, 35, "");
       }},
      {kTab + "perro" + kReturn + "perru" + kReturn + "perro" + kReturn, [](Check& c) {
         c.at(11, 7, "PERRO          ");
         c.at(11, 35, "PERRU               ");
       }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 4);
  EXPECT_EQ(live_records(), (std::vector<std::string>{
                                entry('E', "CASA", "CASA"), entry('I', "CASA", "CASA"),
                                entry('E', "CASONA", "CASA GRANDE"),
                                entry('I', "FERROCARRILINOS", "FERROCARRILESGRANDES"),
                                entry('E', "FERROCARRILESGR", "FERROCARRILINOS"),
                                entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO"),
                            }));
  expect_dictionary_sound();
}

// Line 25 tells the pair just stored, both ways or one.
TEST(AppAddWord, LineTwentyFiveTellsThePairStored) {
  struct Added {
    std::string typed;
    std::string translation;
    std::string told;
  };
  for (const Added& a : {Added{"casa", "casa", " Amest\xA2se CASA = CASA y la so torna."},
                         Added{"gato", "gatu mont\x82s", " Amest\xA2se GATO = GATU MONT\x90S."}}) {
    SCOPED_TRACE(a.typed);
    AppDir dir;
    const FlowResult r = run_flow({
        {a.typed + kReturn + a.translation + kReturn, [&](Check& c) {
           field_shows(c, 7, "");
           c.at(25, 1, (a.told + std::string(80, ' ')).substr(0, 80));
         }},
        {kEsc, nullptr},
    });
    expect_clean_run(r, 1);
  }
}

// A dictionary this user may read but not write: line 25 says so in one
// line; a word that is not there is told in that line, and kept; near
// spellings offer no F2, which adds nothing.
TEST(AppReadOnly, EveryMessageIsOneLineAndNothingIsOfferedToAdd) {
  AppDir dir;
  write_dictionary({entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO")});
  const auto line25 = [](const std::string& text) { return (text + std::string(80, ' ')).substr(0, 80); };
  int beeps = 0;
  const FlowResult r = run_flow_as_reader({
      {"", [](Check& c) {
         c.at(25, 1, " Nam\xA0s pa consultar: DICCIO.dtc nun se pue escribir; nun s'amiesta nin se borra.");
       }},
      {"gato" + kReturn, [&](Check& c) {
         c.at(25, 1, line25(" GATO nun ta nel diccionariu, que ye nam\xA0s pa consultar."));
         field_shows(c, 7, "gato");
       }},
      {"perrro" + kReturn, [&](Check& c) {
         c.at(11, 7, "PERRO          ");
         c.at(25, 1, line25("\xA8Quer\xA1" "a dicir una d'estes? PERRRO nun ta."));
         if (Screen::text(21, 58, 14) == "F2     Amestar") c.fail("the list offers F2 to add the word");
         beeps = Screen::beeps();
       }},
      {kF2, [&](Check& c) {
         c.equal("beeps", Screen::beeps(), beeps + 1);
         c.at(11, 7, "PERRO          ");
       }},
      {kEsc, [](Check& c) { field_shows(c, 7, "perrro"); }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 5);
  EXPECT_EQ(live_records(), (std::vector<std::string>{entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO")}));
}

}  // namespace

namespace {

// A resume file restores the variable block; whatever else it holds (table
// descriptors, lengths beyond a string's capacity) cannot lead the program
// astray.
TEST(AppResume, RestoresTheWordsAndNothingElse) {
  AppDir dir;
  std::vector<unsigned char> image(4000, 0);
  for (size_t i = 0; i < image.size(); i += 2) image[i] = ' ', image[i + 1] = 0x07;
  std::vector<unsigned char> block(resume_block_size(), 0xFF);  // junk pointers, lengths of 255
  const unsigned char casa[] = {4, 'c', 'a', 's', 'a'};
  std::copy(std::begin(casa), std::end(casa), block.begin());
  {
    std::ofstream out("resume.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  const FlowResult r = run_flow(
      {
          {"", [](Check& c) { field_shows(c, 7, "casa"); }},
          {kTab, [](Check& c) { field_shows(c, 35, std::string(15, '\xFF')); }},
          {kReturn, [](Check& c) { c.at(25, 20, "U>\xE9TIL,N>\xA5ISU,E>\x90LIGU" + kSuffix); }},
          {"x" + kEsc, nullptr},
      },
      {"-p", "resume.bin"});
  expect_clean_run(r, 3);
  EXPECT_FALSE(std::filesystem::exists("resume.bin"));
}

}  // namespace

// Every look-up goes into the user's history, with the headword it reached
// (a form's lemma and reading too), and so does a word that found nothing.
TEST(AppLookUp, EachLookUpGoesIntoTheUsersHistory) {
  AppDir dir;
  write_dictionary({entry('E', "CANTAR", "CANTAR"), entry('E', "CASA", "CASA"), entry('E', "CASAR", "CASAR"),
                    entry('I', "TENER", "TENER")});
  const std::string state = (dir.path() / "state").string();
  const FlowResult r = run_flow({{"cant\xA0" "bamos" + kReturn + kEsc + "casa" + kReturn + kEsc + kTab + "tien" + kReturn +
                                      kEsc + kTab + "zzzq" + kReturn + kEsc + kEnd,
                                  nullptr}},
                                {}, {"XDG_STATE_HOME=" + state});
  EXPECT_EQ(r.exit_code, 0);
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::vector<WordRecord> records;
  std::string error;
  ASSERT_TRUE(history_read(&records, &error)) << error;
  ::unsetenv("XDG_STATE_HOME");
  ASSERT_EQ(records.size(), 4u);
  const struct {
    const char *direction, *typed, *headword, *lemma;
  } wanted[] = {{"spa-ast", "cantábamos", "CANTAR", "cantar"},
                {"spa-ast", "casa", "CASA", ""},
                {"ast-spa", "tien", "TENER", "tener"},
                {"spa-ast", "zzzq", "", ""}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].direction, wanted[i].direction);
    EXPECT_EQ(records[i].typed, wanted[i].typed);
    EXPECT_EQ(records[i].headword, wanted[i].headword);
    EXPECT_EQ(records[i].lemma, wanted[i].lemma);
  }
  EXPECT_EQ(records[0].reading, "<vblex><pii><p1><pl>");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history"));
}
