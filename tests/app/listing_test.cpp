// Listing on the screen (19 lines a page, the prompts, blanked repeated
// headwords) and printing (page heading, dot leaders, ditto marks, the page
// length typed at the prompt, a key that aborts).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/app_fixture.h"

using namespace keys;

namespace {

// Table pieces are CP850 box-drawing bytes. Each full line is 1 + 15 + 1 + 20 + 1 = 38 columns
// wide, so a table that starts at column 22 ends at column 59.
const std::string kBar = "\xB3";
const std::string kTop = "\xDA" + std::string(15, '\xC4') + "\xC2" + std::string(20, '\xC4') + "\xBF";
const std::string kRule = "\xC3" + std::string(15, '\xC4') + "\xC5" + std::string(20, '\xC4') + "\xB4";
const std::string kBottom = "\xC0" + std::string(15, '\xC4') + "\xC1" + std::string(20, '\xC4') + "\xD9";
const std::string kPrompt = "Cinque[RETURN] pa siguir.              [F4] Emprentora";

// Gives the last two decimal digits, so 7 becomes "07" and 100 would wrap to "00". The leading
// zero keeps the WORDnn headwords the same length and their alphabetical order equal to the
// numeric one.
std::string two(int i) { return std::string(1, static_cast<char>('0' + i / 10 % 10)) + static_cast<char>('0' + i % 10); }
// Fills with blanks or cuts: n blanks are appended before the first n characters are taken, so a
// text longer than n loses its end.
std::string pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }
std::string table_line(const std::string& headword, const std::string& translation) {
  return kBar + pad(headword, 15) + kBar + pad(translation, 20) + kBar;
}

// The heading takes rows 2 to 4, so the first entry of a page stands on row 5. The colour is
// checked at the top left corner only.
void heading(Check& c, const std::string& title) {
  c.at(2, 22, kTop);
  c.at(3, 22, table_line(title, "Torna"));
  c.at(4, 22, kRule);
  c.equal("table attribute", Screen::attr(2, 22), 0x02);
}

// WORD01..WORDnn (Castilian) and one Asturian entry.
void write_words(int count) {
  std::vector<std::string> values;
  for (int i = 1; i <= count; ++i) values.push_back(entry('E', "WORD" + two(i), "PALLABRA" + two(i)));
  // This entry belongs to the other direction, so a Castilian listing has to leave it out,
  // although it too begins with "WORD".
  values.push_back(entry('I', "WORD", "AST"));
  write_dictionary(values);
}

// Binary mode keeps the CR LF pairs that printed_lines splits at. A file that cannot be opened
// gives an empty string.
std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at CR LF, so index i holds printed line i + 1.
std::vector<std::string> printed_lines(const std::string& name) {
  const std::string text = file_text(name);
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t crlf; (crlf = text.find("\r\n", at)) != std::string::npos; at = crlf + 2)
    lines.push_back(text.substr(at, crlf - at));
  // What follows the last CR LF is kept even when it is empty: "a\r\nb\r\n" gives "a", "b" and "".
  // A last element that is not empty therefore means that the print ended without a line feed.
  lines.push_back(text.substr(at));
  return lines;
}

// Nineteen entries fill rows 5 to 23 exactly. RETURN then leads to one more page with no entries,
// whose bottom rule rises to row 5, and only the next RETURN leaves the listing.
TEST(AppListing, NineteenLinesAPageThenAnEmptyTable) {
  AppDir dir;
  write_words(19);
  const FlowResult r = run_flow({
      {kF4, [](Check& c) {  // an empty word field lists the whole direction
         heading(c, "Castell\xA0n");
         for (int i = 1; i <= 19; ++i) c.at(4 + i, 22, table_line("WORD" + two(i), "PALLABRA" + two(i)));
         c.at(24, 22, kBottom);
         c.at(25, 15, kPrompt);
       }},
      {kReturn, [](Check& c) {
         heading(c, "Castell\xA0n");
         c.at(5, 22, kBottom);
         // The whole row has to be blank, which shows that the lines of the page before were
         // wiped.
         c.at(6, 1, std::string(80, ' '));
         c.at(25, 15, kPrompt);
       }},
      {kReturn, [](Check& c) {  // the screen before the listing comes back
         c.at(2, 62, "Castell\xA0n-Astur ");
         c.at(6, 7, std::string(15, ' '));
       }},
      {kEsc, nullptr},
  });
  // The number is one less than the steps given, because the last Esc, on the main screen, ends
  // the program.
  expect_clean_run(r, 3);
}

TEST(AppListing, EscAtAPagePromptStopsWithoutPrinting) {
  AppDir dir;
  // With 25 entries a second page would follow, so Esc at the first prompt really cuts the listing
  // short.
  write_words(25);
  const std::string printer = (dir.path() / "printer.out").string();
  const FlowResult r = run_flow(
      {
          {"word" + kF4, [](Check& c) { c.at(24, 22, kBottom); }},
          {kEsc, [](Check& c) {
             c.at(2, 62, "Castell\xA0n-Astur ");
             c.at(6, 7, pad("word", 15));
           }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=" + printer, "DIC_PRINTER_RAW=1"});
  expect_clean_run(r, 2);
  // The printer file must not even be created when the listing is left without a print.
  EXPECT_FALSE(std::filesystem::exists(printer));
}

TEST(AppListing, NoEntriesAsturianTitleWordKept) {
  AppDir dir;
  // Neither direction has a word that begins with "zz", so the table closes right under its
  // heading.
  write_words(2);
  const FlowResult r = run_flow({
      {kTab + "zz" + kF4, [](Check& c) {
         heading(c, "Astur");
         c.at(5, 22, kBottom);
         c.at(25, 15, kPrompt);
       }},
      {kEsc, [](Check& c) {
         c.at(2, 62, "Astur-Castell\xA0n ");
         c.at(6, 35, pad("zz", 15));
       }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 2);
}

TEST(AppListing, RepeatedHeadwordIsBlankOnScreen) {
  AppDir dir;
  // Only a headword equal to the one on the line above is blanked, so CASO shows again after the
  // two CASA lines.
  write_dictionary({entry('E', "CASA", "CASA"), entry('E', "CASA", "CASONA"), entry('E', "CASO", "CASU")});
  const FlowResult r = run_flow({
      {"cas" + kF4, [](Check& c) {
         c.at(5, 22, table_line("CASA", "CASA"));
         c.at(6, 22, table_line("", "CASONA"));
         c.at(7, 22, table_line("CASO", "CASU"));
         c.at(8, 22, kBottom);
       }},
      {kEsc, [](Check& c) { c.at(6, 7, pad("cas", 15)); }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 2);
}

// The listing and the print hold every entry that begins with the key, also
// those whose next letter is accented or Ñ (CP850 bytes above 7Fh, after
// every plain letter), and stop at the first entry that does not.
struct RangeCase {
  const char* typed;
  std::vector<std::string> shown;  // the headwords listed, in capitals
};

TEST(AppListing, HoldsEveryEntryThatBeginsWithTheKey) {
  // NO ends the range of "ni" and NUNCA that of "num". Literals are split after a hex escape where
  // the next letter is a hex digit: in "\xA4" "A" the A would otherwise be read as part of the
  // escape.
  const std::vector<std::string> words = {
      entry('E', "NIDO", "NIU"),         entry('E', "NIVELAR", "NIVELAR"), entry('E', "NI\xA4" "A", "NENA"),
      entry('E', "NI\xA4" "ERA", "NIERA"), entry('E', "NI\xA4" "O", "NENU"),   entry('E', "NO", "NON"),
      entry('E', "NUMEN", "NUMEN"),       entry('E', "NUMERO", "NUMBERU"),  entry('E', "NUM\x82" "RICO", "NUM\x82RICU"),
      entry('E', "NUNCA", "ENXAMAS"),     entry('I', "NENA", "NI\xA4" "A"),
  };
  const std::vector<RangeCase> cases = {
      {"ni", {"NIDO", "NIVELAR", "NI\xA5" "A", "NI\xA5" "ERA", "NI\xA5" "O"}},
      {"num", {"NUMEN", "NUMERO", "NUM\x90" "RICO"}},
      {"ni\xA4", {"NI\xA5" "A", "NI\xA5" "ERA", "NI\xA5" "O"}},
  };
  for (const RangeCase& range : cases) {
    SCOPED_TRACE(range.typed);
    // A new directory for each case keeps the print of one case from being read as that of the
    // next.
    AppDir dir;
    write_dictionary(words);
    const std::string printer = (dir.path() / "printer.out").string();
    const FlowResult r = run_flow(
        {
            {range.typed + kF4, [&](Check& c) {
               for (size_t i = 0; i < range.shown.size(); ++i)
                 c.equal("listed line " + std::to_string(i + 1), Screen::text(5 + static_cast<int>(i), 23, 15),
                         pad(range.shown[i], 15));
               c.at(5 + static_cast<int>(range.shown.size()), 22, kBottom);
             }},
            {kF4, nullptr},
            {kEsc, nullptr},
        },
        {}, {"DIC_PRINTER=" + printer, "DIC_PRINTER_RAW=1"});
    expect_clean_run(r, 2);
    std::vector<std::string> printed;
    // Entry lines have two blanks, then the headword, then dots. The third character drops lines
    // indented further, such as the page number's. In "  NIDO....." the first dot is at index 6,
    // so 6 - 2 = 4 characters are taken.
    for (const std::string& line : printed_lines(printer))
      if (line.size() > 2 && line[2] != ' ' && line.find('.') != std::string::npos)
        printed.push_back(line.substr(2, line.find('.') - 2));
    // The print is held to the same list as the screen, in the same order.
    EXPECT_EQ(printed, range.shown);
  }
}

TEST(AppPrinting, DittoMarksAndDotLeadersAsTheGoldenFile) {
  AppDir dir;
  write_dictionary({entry('E', "CASA", "CASA"), entry('E', "CASA", "CASONA"), entry('E', "CASO", "CASU"),
                    entry('I', "CASA", "CASA")});
  const std::string printer = (dir.path() / "printer.out").string();
  const FlowResult r = run_flow(
      {
          {"cas" + kF4, nullptr},
          {kF4, [](Check& c) { c.at(2, 62, "Castell\xA0n-Astur "); }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=" + printer, "DIC_PRINTER_RAW=1"});
  expect_clean_run(r, 2);
  EXPECT_EQ(file_text(printer), file_text(std::string(DIC_SOURCE_DIR) + "/tests/app/golden/print_cas.prn"));
}

TEST(AppPrinting, TypedPageLengthStartsANewPageAfterLine38) {
  AppDir dir;
  write_words(40);
  const std::string printer = (dir.path() / "printer.out").string();
  const FlowResult r = run_flow(
      {
          {kF4 + "40" + kF4, [](Check& c) { c.at(2, 62, "Castell\xA0n-Astur "); }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=" + printer, "DIC_PRINTER_RAW=1"});
  expect_clean_run(r, 1);
  const std::vector<std::string> lines = printed_lines(printer);
  // The last entry, WORD40, is at index 49. The 51st element is the empty text after its CR LF.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[2], std::string(12, ' ') + "P\xA0xina :    1");
  // Headword and dots fill the line up to column 27 (2 + 6 + 19), a blank follows, and the
  // translation starts at column 29 whatever the length of the headword.
  EXPECT_EQ(lines[5], "  WORD01" + std::string(19, '.') + " " + pad("PALLABRA01", 20));
  EXPECT_EQ(lines[37], "  WORD33" + std::string(19, '.') + " " + pad("PALLABRA33", 20));  // page line 38
  EXPECT_EQ(lines[38], "");
  EXPECT_EQ(lines[39], "");
  EXPECT_EQ(lines[40], std::string(12, ' ') + "P\xA0xina :    2");
  EXPECT_EQ(lines[43], "  WORD34" + std::string(19, '.') + " " + pad("PALLABRA34", 20));
  EXPECT_EQ(lines[49], "  WORD40" + std::string(19, '.') + " " + pad("PALLABRA40", 20));
  EXPECT_EQ(lines[50], "");
}

// Page length 10: entries on lines 6 to 8, then a new page.  Its first
// entry belongs to the group of the page before and shows the headword, not
// a ditto mark; the next ditto marks are its own; line 25 of the main screen
// then says where the print went.
TEST(AppPrinting, AContinuedPageRepeatsTheHeadword) {
  AppDir dir;
  write_dictionary({entry('E', "CASA", "CASA1"), entry('E', "CASA", "CASA2"), entry('E', "CASA", "CASA3"),
                    entry('E', "CASA", "CASA4"), entry('E', "CASA", "CASA5"), entry('I', "CASA", "CASA")});
  const std::string printer = (dir.path() / "printer.out").string();
  const FlowResult r = run_flow(
      {
          {kF4 + "10" + kF4, [&](Check& c) {
             c.at(2, 62, "Castell\xA0n-Astur ");
             c.at(25, 1, pad(" Emprent\xA0u en " + printer, 80));
           }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=" + printer, "DIC_PRINTER_RAW=1"});
  expect_clean_run(r, 1);
  const std::vector<std::string> lines = printed_lines(printer);
  // A fatal check, because the indexes below would otherwise run past the end of a short print.
  ASSERT_GE(lines.size(), 16u);
  // Both forms are 28 characters long, 2 + 4 + 21 + 1 and 4 + 1 + 22 + 1, so the translations stay
  // in one column under a ditto mark too.
  const std::string headword = "  CASA" + std::string(21, '.') + " ";
  const std::string ditto = "    \"" + std::string(22, '.') + " ";
  EXPECT_EQ(lines[5], headword + pad("CASA1", 20));
  EXPECT_EQ(lines[6], ditto + pad("CASA2", 20));
  EXPECT_EQ(lines[7], ditto + pad("CASA3", 20));
  EXPECT_EQ(lines[10], std::string(12, ' ') + "P\xA0xina :    2");
  EXPECT_EQ(lines[13], headword + pad("CASA4", 20));
  EXPECT_EQ(lines[14], ditto + pad("CASA5", 20));
}

// While a print runs, line 25 counts the entries printed and names the
// latest; a key aborts it, and the main screen then says how many entries
// were printed and where, in one line: a place too long for it loses its
// beginning.
TEST(AppPrinting, LineTwentyFiveFollowsThePrintAndTellsAnAbort) {
  AppDir dir;
  std::vector<std::string> values;
  // One thousand different headwords: the print has to be still running when its screen is checked
  // and when the key comes, and no line gets a ditto mark.
  for (int i = 100; i < 1100; ++i) values.push_back(entry('E', "WORD" + std::to_string(i), "PALLABRA"));
  write_dictionary(values);
  const std::filesystem::path deep = dir.path() / std::string(40, 'd');
  std::filesystem::create_directory(deep);
  const std::string printer = (deep / "printer.out").string();
  const FlowResult r = run_flow(
      {
          {kF4 + kF4, [](Check& c) {
             c.at(12, 20, "E M P R E N T A N D O");
             const std::string row = Screen::row(25);
             const size_t word = row.find(" entraes (WORD");
             // A search backwards from position 0 can match only at the start of the row. The
             // count and the headword are left open, since they depend on how far the print has
             // come.
             if (row.rfind(" Emprentando: ", 0) != 0 || word == std::string::npos ||
                 row.find("). Cualisquier tecla ataya.", word) == std::string::npos)
               c.fail("line 25 while printing: " + row);
           }},
          {"x", [&](Check& c) {
             c.at(2, 62, "Castell\xA0n-Astur ");
             size_t entries = 0;
             for (const std::string& line : printed_lines(printer))
               if (line.rfind("  WORD", 0) == 0) ++entries;
             // None printed, or all of them, would mean that the key did not stop a print under
             // way.
             if (entries == 0 || entries >= values.size()) c.fail("entries printed: " + std::to_string(entries));
             const std::string told = " Emprentaci\xA2n atayada tres " + std::to_string(entries) + " entraes (...";
             // The path keeps as many of its last characters as fit. With 123 entries the text
             // before it has 43 characters, so 80 - 43 - 2 = 35 remain for the path, and the
             // closing ")." fills the row.
             c.equal("line 25 after the abort", Screen::row(25),
                     told + printer.substr(printer.size() - (80 - told.size() - 2)) + ").");
           }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=" + printer, "DIC_PRINTER_RAW=1"});
  expect_clean_run(r, 2);
}

TEST(AppPrinting, AKeyAbortsThePrinting) {
  AppDir dir;
  write_words(30);
  const std::string printer = (dir.path() / "printer.out").string();
  const FlowResult r = run_flow(
      {
          {kF4 + kF4 + "x", [](Check& c) {
             c.at(2, 62, "Castell\xA0n-Astur ");
             // The field stays empty: the "x" was used up by the abort and not typed into the
             // word.
             c.at(6, 7, std::string(15, ' '));
           }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=" + printer, "DIC_PRINTER_RAW=1"});
  expect_clean_run(r, 1);
  const std::vector<std::string> lines = printed_lines(printer);
  ASSERT_GE(lines.size(), 6u);
  // Five lines come before the first entry, so a print of all 30 would give at least 35 elements.
  EXPECT_LT(lines.size(), 5u + 30u);
  EXPECT_NE(lines.back(), "") << "no line feed after an aborted list";
}

}  // namespace
