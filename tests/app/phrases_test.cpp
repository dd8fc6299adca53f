// F6 on a list line: the phrases of the phrase file that hold its headword,
// built here from the installed apertium-spa-ast as the installer builds
// it, in a box over the list with their source; Esc puts the list back.
// The key is named in the list's key panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tools/phrases/apertium_phrases.h"

using namespace keys;

namespace {

const std::string kF6{"\0\x40", 2};

TEST(AppPhrases, F6ShowsThePhrasesOfTheWordAndGoes) {
  AppDir dir;
  ApertiumDictionary apertium;
  std::string problem;
  if (!apertium_dictionary_read(apertium, &problem)) GTEST_SKIP() << problem;
  write_dictionary({entry('E', "LINDO", "FORMOSU"), entry('E', "LINDO", "LLINDU"), entry('E', "ZAGAL", "GUAJE"),
                    entry('I', "LLAU", "LADO")});
  std::vector<uint8_t> bytes;
  phrase_file_encode(apertium_phrase_book(apertium), bytes);
  ASSERT_TRUE(phrase_file_put(bytes, &problem)) << problem;

  std::vector<std::string> list_before;
  const FlowResult r = run_flow({
      {"lindo" + kReturn, [&](Check& c) {
         c.at(11, 7, "LINDO          ");
         c.at(19, 58, "F6     Frases");
         for (int row = 1; row <= 25; ++row) list_before.push_back(Screen::row(row));
       }},
      {kF6, [](Check& c) {
         c.at(5, 4, " Frases con LINDO (");
         c.at(6, 4, " de lo lindo                         guapamente");
         if (Screen::row(22).find("apertium-spa-ast") == std::string::npos) c.fail("no source: " + Screen::row(22));
         c.at(23, 4, " PgDn/PgUp: m\xA0s frases    Esc/RETURN: tornar a la llista");
       }},
      {kEsc, [&](Check& c) {
         for (int row = 1; row <= 25; ++row) c.equal("row " + std::to_string(row), Screen::row(row), list_before[row - 1]);
       }},
      // A word without phrases: line 25 says so, the list stays.
      {kEsc + "zagal" + kReturn + kF6, [](Check& c) {
         c.at(25, 1, "Nun hai frases con ZAGAL");
         c.at(11, 7, "ZAGAL          ");
       }},
      // The other direction's phrases, in its own direction.
      {kEsc + kTab + "llau" + kReturn + kF6, [](Check& c) {
         c.at(5, 4, " Frases con LLAU (");
         if (Screen::text(6, 4, 76).find("llau") == std::string::npos) c.fail("row 6: " + Screen::row(6));
       }},
      {kEsc + kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 5);
}

TEST(AppPhrases, WithoutAPhraseFileF6SaysSo) {
  AppDir dir;
  write_dictionary({entry('E', "LINDO", "LLINDU")});
  const FlowResult r = run_flow({
      {"lindo" + kReturn + kF6, [](Check& c) {
         c.at(25, 1, "Nun hai ficheru de frases (DICCIO.frs)");
         c.at(11, 7, "LINDO          ");
       }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 1);
}

}  // namespace
