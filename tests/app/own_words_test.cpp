// The user's own words in the dictionary program: the list's key that saves
// the entry under the bar, and the history of look-ups as a list from which
// a word is looked up again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dictionary/word_history.h"
#include "tests/app/app_fixture.h"

using namespace keys;

namespace {

const std::string kF7{"\0\x41", 2};

std::vector<WordRecord> saved_in(const std::string& state) {
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::vector<WordRecord> records;
  std::string error;
  EXPECT_TRUE(saved_read(&records, &error)) << error;
  ::unsetenv("XDG_STATE_HOME");
  return records;
}

// F7 saves the entry under the bar, not the first one, with the word as it
// was typed (its accented initial too) and the headword as the list shows
// it (its real initial from the mirror); line 25 tells it and goes at the
// next key.  Each direction keeps its own.
TEST(AppOwnWords, TheListsSaveKeyKeepsTheEntryUnderTheBar) {
  AppDir dir;
  write_dictionary({entry('E', "CASA", "CASA"), entry('E', "CASAR", "CASAR"), entry('E', "ARBOL", "\xA0RBOL"),
                    entry('I', "ARBOL", "\xA0RBOL"), entry('I', "TENER", "TENER")});
  const std::string state = (dir.path() / "state").string();
  const std::string note = " Guard\xA2se CASAR ente les pallabres guardaes.";
  const FlowResult r = run_flow(
      {
          {"cas" + kReturn + kDown + kF7, [&](Check& c) {
             c.at(25, 1, note + std::string(80 - note.size(), ' '));
             c.at(12, 7, "CASAR");
           }},
          {kDown, [](Check& c) { c.at(25, 1, std::string(80, ' ')); }},
          {kEsc + "\xA0rbol" + kReturn + kF7, [](Check& c) {
             c.at(25, 1, " Guard\xA2se \xB5RBOL ente les pallabres guardaes.");
           }},
          {kEsc + kTab + "tener" + kReturn + kF7 + kEsc + kEnd, nullptr},
      },
      {}, {"XDG_STATE_HOME=" + state});
  expect_clean_run(r, 2 + 1);
  const std::vector<WordRecord> saved = saved_in(state);
  ASSERT_EQ(saved.size(), 3u);
  const struct {
    const char *direction, *typed, *headword;
  } wanted[] = {{"spa-ast", "cas", "CASAR"}, {"spa-ast", "árbol", "ÁRBOL"}, {"ast-spa", "tener", "TENER"}};
  for (std::size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(saved[i].direction, wanted[i].direction);
    EXPECT_EQ(saved[i].typed, wanted[i].typed);
    EXPECT_EQ(saved[i].headword, wanted[i].headword);
  }
}

// A saved list that cannot be written is told on line 25 with a beep,
// never as saved.
TEST(AppOwnWords, ASaveThatFailsIsToldAsFailed) {
  AppDir dir;
  write_dictionary({entry('E', "CASA", "CASA")});
  const std::filesystem::path blocker = dir.path() / "not-a-directory";
  std::ofstream(blocker) << "x";
  int beeps = 0;
  const FlowResult r = run_flow(
      {
          {"casa" + kReturn, [&](Check&) { beeps = Screen::beeps(); }},
          {kF7, [&](Check& c) {
             c.at(25, 1, " Nun se pudo guardar CASA ente les pallabres guardaes.");
             c.equal("beeps", Screen::beeps(), beeps + 1);
           }},
          {kEsc + kEnd, nullptr},
      },
      {}, {"XDG_STATE_HOME=" + (blocker / "state").string()});
  expect_clean_run(r, 2);
}

const std::string kF8{"\0\x42", 2};

std::string cell24(const std::string& s) { return (s + std::string(24, ' ')).substr(0, 24); }

// The history holds records, oldest first (as the test process writes it).
void write_history(const std::string& state, const std::vector<WordRecord>& records) {
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::string error;
  for (const WordRecord& r : records) EXPECT_TRUE(history_add(r, &error)) << error;
  ::unsetenv("XDG_STATE_HOME");
}

std::vector<WordRecord> history_in(const std::string& state) {
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::vector<WordRecord> records;
  std::string error;
  EXPECT_TRUE(history_read(&records, &error)) << error;
  ::unsetenv("XDG_STATE_HOME");
  return records;
}

// Row of the history list shows the line's word, headword and language
// (and maybe its day), under the bar or not.
void history_line(Check& c, int row, const std::string& typed, const std::string& headword,
                  const std::string& language, bool bar) {
  c.at(row, 5, cell24(typed) + cell24(headword) + language);
  c.equal("attribute of row " + std::to_string(row), Screen::attr(row, 5), bar ? 0x74 : 0x71);
}

std::string two(int i) { return std::string(1, static_cast<char>('0' + i / 10 % 10)) + static_cast<char>('0' + i % 10); }

// F8 on the main screen lists the history newest first, ten to a page;
// PgDn/PgUp page (with a beep past the ends), Esc puts the main screen back,
// and RETURN looks the line's word up again in the line's direction, on
// the other direction's screen when it is the other one's; that look-up
// goes into the history in its turn.
TEST(AppOwnWords, TheHistoryListLooksAWordUpAgain) {
  AppDir dir;
  std::vector<std::string> values;
  for (int i = 1; i <= 12; ++i) values.push_back(entry('E', "PAN" + two(i), "PANU" + two(i)));
  values.push_back(entry('I', "TENER", "TENER"));
  write_dictionary(values);
  const std::string state = (dir.path() / "state").string();
  std::vector<WordRecord> records;
  for (int i = 1; i <= 12; ++i) records.push_back({"2027-01-0" + std::to_string(1 + i % 4) + "T10:00:00Z", "spa-ast",
                                                     "pan" + two(i), "PAN" + two(i), "", ""});
  records.push_back({"2027-01-04T09:00:00Z", "ast-spa", "ten", "TENER", "", ""});
  records.push_back({"2027-01-04T09:30:00Z", "spa-ast", "p\xC3\xA1n", "", "", ""});  // found nothing
  write_history(state, records);
  std::string main_row_11;
  int beeps = 0;
  const FlowResult r = run_flow(
      {
          {"", [&](Check&) { main_row_11 = Screen::row(11); }},
          {kF8, [&](Check& c) {
             c.at(10, 4, " Pallabres buscaes, la postrera primero");
             c.at(10, 67, "p\xA0xina 1/2");
             history_line(c, 11, "p\xA0n", "(nun ta)", "castell\xA0n   2027-01-04", true);
             history_line(c, 12, "ten", "TENER", "asturianu   2027-01-04", false);
             for (int i = 12; i >= 5; --i) history_line(c, 25 - i, "pan" + two(i), "PAN" + two(i), "castell\xA0n", false);
             beeps = Screen::beeps();
           }},
          {kPgDn, [&](Check& c) {
             c.at(10, 67, "p\xA0xina 2/2");
             for (int i = 4; i >= 1; --i) history_line(c, 15 - i, "pan" + two(i), "PAN" + two(i), "castell\xA0n", i == 4);
             for (int row = 15; row <= 21; ++row) c.at(row, 4, std::string(74, ' '));
           }},
          {kPgDn, [&](Check& c) {  // no page past the last
             c.equal("beeps", Screen::beeps(), beeps + 1);
             c.at(10, 67, "p\xA0xina 2/2");
           }},
          {kPgUp + kUp, [&](Check& c) {  // the bar wraps to line 10
             c.at(10, 67, "p\xA0xina 1/2");
             history_line(c, 20, "pan05", "PAN05", "castell\xA0n", true);
           }},
          {kEsc, [&](Check& c) { c.equal("row 11 back", Screen::row(11), main_row_11); }},
          {kF8 + kPgDn + kDown + kDown + kReturn, [](Check& c) {  // pan02, on the Castilian screen
             c.at(2, 62, "Castell\xA0n-Astur ");
             c.at(11, 7, "PAN02          ");
             c.at(12, 7, std::string(15, ' '));
           }},
          {kEsc + kF8, [](Check& c) { history_line(c, 11, "pan02", "PAN02", "castell\xA0n", true); }},
          {kDown + kDown + kReturn, [](Check& c) {  // ten, on the Asturian screen
             c.at(2, 62, "Astur-Castell\xA0n ");
             c.at(11, 35, "TENER          ");
           }},
          {kEsc + kEnd, nullptr},
      },
      {}, {"XDG_STATE_HOME=" + state});
  expect_clean_run(r, 9);
  const std::vector<WordRecord> after = history_in(state);
  ASSERT_EQ(after.size(), records.size() + 2);
  EXPECT_EQ(after[after.size() - 2].typed, "pan02");
  EXPECT_EQ(after[after.size() - 2].direction, "spa-ast");
  EXPECT_EQ(after.back().typed, "ten");
  EXPECT_EQ(after.back().direction, "ast-spa");
  EXPECT_EQ(after.back().headword, "TENER");
}

// With nothing in the history F8 shows no list: a beep, and line 25 says so.
TEST(AppOwnWords, AnEmptyHistoryIsTold) {
  AppDir dir;
  write_dictionary({entry('E', "CASA", "CASA")});
  int beeps = 0;
  const FlowResult r = run_flow(
      {
          {"", [&](Check&) { beeps = Screen::beeps(); }},
          {kF8, [&](Check& c) {
             c.at(25, 1, " Ent\xA0 nun hai pallabres buscaes nel historial.");
             c.equal("beeps", Screen::beeps(), beeps + 1);
             c.at(6, 7, std::string(15, ' '));
           }},
          {kEnd, nullptr},
      },
      {}, {"XDG_STATE_HOME=" + (dir.path() / "state").string()});
  expect_clean_run(r, 2);
}

}  // namespace
