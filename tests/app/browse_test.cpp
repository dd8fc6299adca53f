// The list of matching entries: pages of ten, the highlight bar and its
// copy on row 6, paging with its beeps, leaving with typed digits, deleting
// an entry with its mirror, and the listing called from the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "tests/app/app_fixture.h"

using namespace keys;

namespace {

constexpr int kPlain = 0x71;
constexpr int kHighlighted = 0x74;

std::string two(int i) { return std::string(1, static_cast<char>('0' + i / 10 % 10)) + static_cast<char>('0' + i % 10); }

// PAN01..PANnn with the translations PANU01.., both ways, and PAZ.
void write_pan_entries(int count) {
  std::vector<std::string> values;
  for (int i = 1; i <= count; ++i) {
    values.push_back(entry('E', "PAN" + two(i), "PANU" + two(i)));
    values.push_back(entry('I', "PANU" + two(i), "PAN" + two(i)));
  }
  values.push_back(entry('E', "PAZ", "PAZ"));
  write_dictionary(values);
}

std::string cell15(const std::string& s) { return (s + std::string(15, ' ')).substr(0, 15); }
std::string cell20(const std::string& s) { return (s + std::string(20, ' ')).substr(0, 20); }

// Line n of the list (row n + 10) holds PANi, highlighted or not.
void line_shows(Check& c, int line, int i, bool highlighted) {
  const int row = line + 10;
  c.at(row, 7, cell15("PAN" + two(i)));
  c.at(row, 35, cell20("PANU" + two(i)));
  c.equal("attribute of line " + std::to_string(line), Screen::attr(row, 7),
          highlighted ? kHighlighted : kPlain);
}

void bar_on(Check& c, int line, int i) {
  line_shows(c, line, i, true);
  c.at(6, 7, cell15("PAN" + two(i)));
  c.at(6, 35, cell20("PANU" + two(i)));
  c.equal("row 6 attribute", Screen::attr(6, 7), 0x71);
}

void first_page(Check& c, int highlighted_line) {
  for (int line = 1; line <= 10; ++line) line_shows(c, line, line, line == highlighted_line);
}

TEST(AppBrowse, ElevenEntriesPageWrapAndLeaveWithDigits) {
  AppDir dir;
  write_pan_entries(11);
  int beeps = 0;
  const FlowResult r = run_flow({
      {"pan" + kReturn, [&](Check& c) {
         first_page(c, 1);
         bar_on(c, 1, 1);
         beeps = Screen::beeps();
       }},
      {kUp, [](Check& c) {  // from the top line the bar wraps to line 10
         first_page(c, 10);
         bar_on(c, 10, 10);
       }},
      {kDown, [](Check& c) { first_page(c, 1); }},  // and from line 10 back to line 1
      {kDown + kDown + kPgDn, [](Check& c) {  // the second page: one line
         bar_on(c, 1, 11);
         for (int row = 12; row <= 20; ++row) {
           c.at(row, 7, std::string(20, ' '));
           c.at(row, 35, std::string(20, ' '));
         }
       }},
      {kDown + kUp, [&](Check& c) {  // both wrap onto the only line
         bar_on(c, 1, 11);
         c.equal("beeps", Screen::beeps(), beeps);
       }},
      {kPgDn, [&](Check& c) {  // beyond the last page
         c.equal("beeps", Screen::beeps(), beeps + 1);
         bar_on(c, 1, 11);
       }},
      {kPgUp, [](Check& c) { first_page(c, 1); }},
      {kDown + kPgUp, [&](Check& c) {  // before the first page: the bar goes to line 1
         c.equal("beeps", Screen::beeps(), beeps + 2);
         first_page(c, 1);
       }},
      {"7" + kDown, [](Check& c) {  // a typed number and a special key leave the list
         c.at(6, 7, std::string(15, ' '));
         c.at(2, 62, "Castell\xA0n-Astur ");
         if (Screen::text(11, 7, 5) == "PAN01") c.fail("the list is still shown");
       }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 9);
}

TEST(AppBrowse, TenEntriesFillOnePage) {
  AppDir dir;
  write_pan_entries(10);
  int beeps = 0;
  const FlowResult r = run_flow({
      {"pan" + kReturn, [&](Check& c) {
         first_page(c, 1);
         beeps = Screen::beeps();
       }},
      {kPgDn, [&](Check& c) {
         c.equal("beeps", Screen::beeps(), beeps + 1);
         first_page(c, 1);
       }},
      {kShiftF1, [&](Check& c) {
         c.equal("beeps", Screen::beeps(), beeps + 2);
         first_page(c, 1);
       }},
      {"a" + kDown, [](Check& c) { first_page(c, 2); }},  // a letter counts as 0: just moves
      {kEnd, [](Check& c) { c.at(6, 7, std::string(15, ' ')); }},  // End leaves the list only
      {kEsc, nullptr},
  });
  expect_clean_run(r, 5);
}

// The bar and the plain lines cover both boxes of the list whole (20
// columns each, from columns 7 and 35), in colour and in monochrome alike,
// whichever box holds the headword.
struct BarMode {
  const char* name;
  std::vector<std::string> args;
  int plain;
  int highlighted;
};

void PrintTo(const BarMode& m, std::ostream* os) { *os << m.name; }

class AppBrowseBar : public ::testing::TestWithParam<BarMode> {};

// Every cell of both boxes on the line of row shows attribute.
void boxes_in(Check& c, int row, int attribute) {
  for (int box : {7, 35})
    for (int col = box; col < box + 20; ++col)
      c.equal("attribute of row " + std::to_string(row) + " col " + std::to_string(col), Screen::attr(row, col),
              attribute);
}

TEST_P(AppBrowseBar, CoversBothBoxesWhole) {
  const BarMode m = GetParam();
  AppDir dir;
  write_pan_entries(2);
  const FlowResult r = run_flow(
      {
          {"pan" + kReturn, [&](Check& c) {
             boxes_in(c, 11, m.highlighted);
             boxes_in(c, 12, m.plain);
           }},
          {kDown, [&](Check& c) {
             boxes_in(c, 11, m.plain);
             boxes_in(c, 12, m.highlighted);
           }},
          {kEsc + kTab + "panu" + kReturn, [&](Check& c) {  // the headword in the right-hand box
             boxes_in(c, 11, m.highlighted);
             boxes_in(c, 12, m.plain);
           }},
          {kEsc + kEsc, nullptr},
      },
      m.args);
  expect_clean_run(r, 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, AppBrowseBar,
                         ::testing::Values(BarMode{"Colour", {}, kPlain, kHighlighted},
                                           BarMode{"Monochrome", {"/M"}, 0x70, 0x07}),
                         [](const ::testing::TestParamInfo<BarMode>& info) { return std::string(info.param.name); });

// After a Del line 25 names what went and the key that puts it back; F3
// puts the entry and its mirror back while the list stays open, whatever
// keys came between, and says so; with nothing to put back it beeps and
// says that.  Leaving the list lets the undo go, except that a Del that
// empties the list can be undone on the main screen at once.  The list's
// help names F3.
TEST(AppBrowse, F3UndoesTheLatestDeleteWhileTheListIsOpen) {
  AppDir dir;
  const std::vector<std::string> words = {entry('E', "GATO", "GATU"), entry('I', "GATU", "GATO"),
                                          entry('E', "GATITO", "GATIN"), entry('I', "GATIN", "GATITO")};
  write_dictionary(words);
  const auto line25 = [](const std::string& text) { return (text + std::string(80, ' ')).substr(0, 80); };
  const std::string nothing = line25(" Nun hai nenguna entrada borrada que tornar.");
  int beeps = 0;
  const FlowResult r = run_flow({
      {"gat" + kReturn + kDel, [&](Check& c) {
         c.at(11, 7, cell15("GATO"));
         c.at(25, 1, line25(" Borr\xA2se GATITO = GATIN y la so torna. F3: desfacelo."));
       }},
      // Keys between the Del and F3: the bar, a page that is not there, Home.
      {kDown + kUp + kPgDn + kHome + kF3, [&](Check& c) {
         c.at(11, 7, cell15("GATITO"));
         c.at(12, 7, cell15("GATO"));
         c.at(25, 1, line25(" Recuper\xA2se GATITO = GATIN y la so torna."));
         beeps = Screen::beeps();
       }},
      {kF3, [&](Check& c) {  // the same Del is not put back twice
         c.at(25, 1, nothing);
         c.equal("beeps", Screen::beeps(), beeps + 1);
       }},
      {kDown, [](Check& c) { c.at(25, 1, std::string(80, ' ')); }},
      // A Del, the list left and opened again: nothing to put back.
      {kDel + kEsc + "gat" + kReturn + kF3, [&](Check& c) {
         c.at(11, 7, cell15("GATITO"));
         c.at(12, 7, std::string(20, ' '));
         c.at(25, 1, nothing);
       }},
      // The last entry deleted: the main screen tells it, F3 puts it back.
      {kDel, [&](Check& c) {
         c.at(2, 62, "Castell\xA0n-Astur ");
         c.at(25, 1, line25(" Borr\xA2se GATITO = GATIN y la so torna. F3: desfacelo."));
       }},
      {kF3, [&](Check& c) { c.at(25, 1, line25(" Recuper\xA2se GATITO = GATIN y la so torna.")); }},
      {"gat" + kReturn, [](Check& c) { c.at(11, 7, cell15("GATITO")); }},
      {kF1 + kReturn, [](Check& c) {
         c.at(13, 8, "\xB3 F3        recupera la cabera entrada borrada y la so torna");
       }},
      {kEsc + kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 9);
  EXPECT_EQ(live_records().size(), 2u);
  expect_dictionary_sound();
}

// The note names the deleted words as the list shows them: accented
// letters in capitals (the word list stores CANTARíN).
TEST(AppBrowse, TheDeleteNoteShowsTheWordsInCapitals) {
  const struct {
    std::vector<std::string> entries;
    const char* typed;
    const char* note;
  } cases[] = {
      {{entry('E', "CANTAR\xA1N", "CANTARIEGU"), entry('I', "CANTARIEGU", "CANTAR\xA1N")}, "cantar\xA1n",
       " Borr\xA2se CANTAR\xD6N = CANTARIEGU y la so torna. F3: desfacelo."},
      {{entry('E', "CAMI\xA2N", "CAMI\xA2N"), entry('I', "CAMI\xA2N", "CAMI\xA2N")}, "cami\xA2n",
       " Borr\xA2se CAMI\xE0N = CAMI\xE0N y la so torna. F3: desfacelo."},
      {{entry('E', "NI\xA4O", "NE\xA4U PICAYU")}, "ni\xA4o", " Borr\xA2se NI\xA5O = NE\xA5U PICAYU. F3: desfacelo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    AppDir dir;
    write_dictionary(c.entries);
    const FlowResult r = run_flow({
        {c.typed + kReturn + kDel, [&](Check& check) {
           check.at(25, 1, (std::string(c.note) + std::string(80, ' ')).substr(0, 80));
         }},
        {kEsc + kEsc, nullptr},
    });
    expect_clean_run(r, 1);
  }
}

TEST(AppBrowse, DeleteRemovesTheEntryAndItsMirror) {
  AppDir dir;
  write_dictionary({
      entry('E', "GATO", "GATU"), entry('I', "GATU", "GATO"),
      entry('E', "GATA", "GATA GRANDE"),
      entry('E', "GATITO", "GATIN"), entry('I', "GATIN", "GATITO"),
      entry('I', "GATU", "MIAU"), entry('E', "MIAU", "GATU"),
  });
  const FlowResult r = run_flow({
      {"gat" + kReturn, [](Check& c) {
         c.at(11, 7, cell15("GATA"));
         c.at(11, 35, cell20("GATA GRANDE"));
         c.at(12, 7, cell15("GATITO"));
         c.at(13, 7, cell15("GATO"));
       }},
      {kDel, [](Check& c) {  // a phrase has no mirror
         c.at(11, 7, cell15("GATITO"));
         c.at(12, 7, cell15("GATO"));
         c.at(13, 7, std::string(20, ' '));
         c.equal("line 1 highlighted", Screen::attr(11, 7), kHighlighted);
       }},
      {kDown + kDel, [](Check& c) {
         c.at(11, 7, cell15("GATITO"));
         c.at(12, 7, std::string(20, ' '));
       }},
      {kDel, [](Check& c) {  // nothing left: the list closes
         c.at(2, 62, "Castell\xA0n-Astur ");
         c.at(6, 7, std::string(15, ' '));
       }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 4);
  EXPECT_EQ(live_records(), (std::vector<std::string>{entry('I', "GATU", "MIAU"), entry('E', "MIAU", "GATU")}));
  expect_dictionary_sound();
}

// Del on one side of a pair, with headwords cut to 15 characters and
// translations to 20: the mirror is the entry of the other direction whose
// headword is this translation cut to 15 and whose translation is this
// headword, or begins with it when this headword may have been cut.
struct MirrorCase {
  const char* name;
  std::vector<std::string> written;  // the dictionary before the pairs are typed
  std::vector<std::pair<std::string, std::string>> typed;  // pairs added on the Castilian screen
  char side;                // direction of the entry deleted
  std::string look_up;      // typed on that side's screen; the entry is on line 1
  std::vector<std::string> remaining;
};

void PrintTo(const MirrorCase& m, std::ostream* os) { *os << m.name; }

class AppBrowseDeleteMirror : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(AppBrowseDeleteMirror, RemovesTheOneMirrorOnly) {
  const MirrorCase& m = GetParam();
  AppDir dir;
  write_dictionary(m.written);
  std::vector<FlowStep> steps;
  for (const auto& [word, translation] : m.typed) steps.push_back({word + kReturn + translation + kReturn, nullptr});
  const std::string screen = m.side == 'I' ? kTab : "";
  steps.push_back({screen + m.look_up + kReturn + kDel, nullptr});
  steps.push_back({kEsc + kEsc, nullptr});  // the list, if anything is left in it, then the program
  expect_clean_run(run_flow(steps), static_cast<int>(steps.size()) - 1);
  std::vector<std::string> left = live_records();
  std::vector<std::string> expected = m.remaining;
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  expect_dictionary_sound();
}

const std::string kCutWord = "ZZZABCDEFGHIJKL";          // 15 letters: the most a headword keeps
const std::string kLongWord = "YYYABCDEFGHIJKLMNOPQ";    // 20 letters: cut to 15 as a headword
const std::vector<std::string> kTwinPairs = {entry('E', "ABCDEFGHIJKLMNO", "XE"),
                                             entry('I', "XE", "ABCDEFGHIJKLMNOP"),
                                             entry('I', "XE", "ABCDEFGHIJKLMNOQ")};

INSTANTIATE_TEST_SUITE_P(
    Cases, AppBrowseDeleteMirror,
    ::testing::Values(
        MirrorCase{"NoCutCastilianSide", {}, {{"gato", "gatu"}}, 'E', "gato", {}},
        MirrorCase{"NoCutAsturianSide", {}, {{"gato", "gatu"}}, 'I', "gatu", {}},
        MirrorCase{"TranslationCutCastilianSide", {}, {{kCutWord, kLongWord}}, 'E', kCutWord, {}},
        MirrorCase{"TranslationCutAsturianSide", {}, {{kCutWord, kLongWord}}, 'I', "yyy", {}},
        // As the installer stores a pair of two words of 17 letters.
        MirrorCase{"BothCutCastilianSide",
                   {entry('E', "ACONDICIONAMIENTO", "ACONDICIONAMIENTU"),
                    entry('I', "ACONDICIONAMIENTU", "ACONDICIONAMIENTO")},
                   {}, 'E', "acondicionamien", {}},
        MirrorCase{"BothCutAsturianSide",
                   {entry('E', "ACONDICIONAMIENTO", "ACONDICIONAMIENTU"),
                    entry('I', "ACONDICIONAMIENTU", "ACONDICIONAMIENTO")},
                   {}, 'I', "acondicionamien", {}},
        // A short headword was not cut: a longer translation belongs to another pair.
        MirrorCase{"ShortHeadwordWantsTheWholeWord",
                   {entry('I', "GATU", "GATOS")}, {{"gato", "gatu"}}, 'E', "gato",
                   {entry('I', "GATU", "GATOS")}},
        // Two words that agree in their first 15 letters, as the installer
        // stores them: from the cut side either Asturian entry could be the
        // mirror, so only the Castilian entry goes.
        MirrorCase{"TwoCandidatesOnlyTheEntryUnderTheBar", kTwinPairs, {}, 'E', "abcdefghijklmno",
                   {entry('I', "XE", "ABCDEFGHIJKLMNOP"), entry('I', "XE", "ABCDEFGHIJKLMNOQ")}},
        MirrorCase{"TwinSeenFromTheOtherSide", kTwinPairs, {}, 'I', "xe",
                   {entry('I', "XE", "ABCDEFGHIJKLMNOQ")}},
        // Two records of the same value are one mirror: one of them goes, and
        // the other pair stays whole.
        MirrorCase{"TwoEqualCandidatesOneGoes",
                   {entry('E', "ABCDEFGHIJKLMNO", "XE"), entry('E', "ABCDEFGHIJKLMNO", "XE"),
                    entry('I', "XE", "ABCDEFGHIJKLMNOP"), entry('I', "XE", "ABCDEFGHIJKLMNOQ")},
                   {}, 'I', "xe",
                   {entry('E', "ABCDEFGHIJKLMNO", "XE"), entry('I', "XE", "ABCDEFGHIJKLMNOQ")}},
        MirrorCase{"PhraseHasNoMirror", {entry('I', "GATA", "GATA")}, {{"gata", "gata grande"}}, 'E', "gata",
                   {entry('I', "GATA", "GATA")}}),
    [](const ::testing::TestParamInfo<MirrorCase>& info) { return std::string(info.param.name); });

TEST(AppBrowse, AsturianColumnsAndRepeatedHeadwords) {
  AppDir dir;
  write_dictionary({entry('I', "GATU", "MIAU"), entry('I', "GATU", "GATO"), entry('E', "GATO", "GATU")});
  const FlowResult r = run_flow({
      {kTab + "gatu" + kReturn, [](Check& c) {
         c.at(11, 35, cell15("GATU"));
         c.at(11, 7, cell20("GATO"));
         c.at(12, 35, cell15("GATU"));
         c.at(12, 7, cell20("MIAU"));
         c.at(6, 35, cell15("GATU"));
         c.at(6, 7, cell20("GATO"));
       }},
      {kEsc, [](Check& c) { c.at(2, 62, "Astur-Castell\xA0n "); }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 2);
}

TEST(AppBrowse, F4ListsFromTheFirstMatchAndComesBack) {
  AppDir dir;
  write_pan_entries(3);
  const FlowResult r = run_flow({
      {"pan" + kReturn + kDown + kDown + kF4, [](Check& c) {
         c.at(5, 22, "\xB3" + cell15("PAN01") + "\xB3" + cell20("PANU01") + "\xB3");
         c.at(7, 22, "\xB3" + cell15("PAN03") + "\xB3" + cell20("PANU03") + "\xB3");
       }},
      {kEsc, [](Check& c) {
         for (int line = 1; line <= 3; ++line) line_shows(c, line, line, line == 3);
       }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 2);
}

}  // namespace
