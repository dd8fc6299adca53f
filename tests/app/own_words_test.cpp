// The user's own words in the dictionary program: the list's key that saves
// the entry under the bar, and the history of look-ups as a list from which
// a word is looked up again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

}  // namespace
