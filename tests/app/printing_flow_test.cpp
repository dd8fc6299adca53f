// The listing printed to a command destination: what the command receives
// as a spooler's text, the raw stream on request, and a destination that
// fails while the dictionary goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp850.h"
#include "tests/app/app_fixture.h"

using namespace keys;

namespace {

std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string two(int i) {
  return std::string(1, static_cast<char>('0' + i / 10 % 10)) + static_cast<char>('0' + i % 10);
}

bool valid_utf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  while (n > 0) {
    char32_t ch;
    const int used = utf8_decode(p, n, &ch);
    if (used <= 0) return false;
    p += used;
    n -= static_cast<std::size_t>(used);
  }
  return true;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
  return found;
}

// The text a spooler gets: UTF-8, no attribute sequences, LF line ends, a
// form feed after each page, each page with its heading.
TEST(PrintToACommand, TheSpoolerGetsTextPages) {
  AppDir dir;
  std::vector<std::string> values;
  for (int i = 1; i <= 30; ++i) values.push_back(entry('E', "WORD" + two(i), "PALLABRA\xA4" + two(i)));
  write_dictionary(values);
  const std::string received = (dir.path() / "received").string();
  // Page length 20: 13 entries a page, so three pages.
  const FlowResult r = run_flow(
      {
          {kF4 + "20" + kF4, [](Check& c) { c.at(2, 62, "Castell\xA0n-Astur "); }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=|cat > '" + received + "'"});
  expect_clean_run(r, 1);
  const std::string text = file_text(received);
  EXPECT_TRUE(valid_utf8(text));
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(count(text, "\f"), 3u);
  for (const char* heading : {"P\u00e1xina :    1", "P\u00e1xina :    2", "P\u00e1xina :    3"})
    EXPECT_EQ(count(text, heading), 1u) << heading;
  EXPECT_NE(text.find("\n\n            P\u00e1xina :    1\n  Orixinal"), std::string::npos) << text;
  // The stored PALLABRAñ01 is printed in capitals.
  EXPECT_NE(text.find("  WORD01................... PALLABRA\u00d101         \n"), std::string::npos) << text;
  // Every page is a heading and its entries, ended by a form feed.
  std::vector<std::string> pages;
  for (std::size_t at = 0, ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
    pages.push_back(text.substr(at, ff - at));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(count(pages[0], "WORD"), 13u);
  EXPECT_EQ(count(pages[1], "WORD"), 13u);
  EXPECT_EQ(count(pages[2], "WORD"), 4u);
  EXPECT_EQ(pages[1].substr(0, 2), "\n\n");
  EXPECT_NE(pages[2].find("WORD30"), std::string::npos);
  EXPECT_EQ(text.back(), '\f');
}

TEST(PrintToACommand, RawGivesTheExactStream) {
  AppDir dir;
  write_dictionary({entry('E', "CASA", "CASA"), entry('E', "CASA", "CASONA"), entry('E', "CASO", "CASU"),
                    entry('I', "CASA", "CASA")});
  const std::string received = (dir.path() / "received").string();
  const FlowResult r = run_flow(
      {
          {"cas" + kF4, nullptr},
          {kF4, [](Check& c) { c.at(2, 62, "Castell\xA0n-Astur "); }},
          {kEsc, nullptr},
      },
      {}, {"DIC_PRINTER=|cat > '" + received + "'", "DIC_PRINTER_RAW=1"});
  expect_clean_run(r, 2);
  EXPECT_EQ(file_text(received), file_text(std::string(DIC_SOURCE_DIR) + "/tests/app/golden/print_cas.prn"));
}

// A destination that fails: named on line 25 over the printing screen, a
// key, the screen before the listing, and the dictionary goes on.
TEST(PrintToACommand, AFailedDestinationIsNamedAndTheProgramGoesOn) {
  struct Case {
    const char* destination;
    const char* message;
  };
  const Case cases[] = {
      {"falta/PRN.TXT", " Impresora falta/PRN.TXT: no existe la carpeta. Pulse una tecla."},
      {"|cat > /dev/null; echo 'lp: sin cola' >&2; exit 1",
       " Impresora |cat > /dev/null; echo '...: c\xA2" "digo 1: lp: sin cola. Pulse una tecla."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    AppDir dir;
    write_dictionary({entry('E', "CASA", "CASA")});
    const std::string message = c.message;
    const FlowResult r = run_flow(
        {
            {kF4, nullptr},
            {kF4, [&](Check& c) {
               c.at(25, 1, (message + std::string(80, ' ')).substr(0, 80));
               c.equal("message attribute", Screen::attr(25, 1), 0xCF);
             }},
            {"x", [](Check& c) {
               c.at(2, 62, "Castell\xA0n-Astur ");
               c.at(6, 7, std::string(15, ' '));
             }},
            {kEsc, nullptr},
        },
        {}, {std::string("DIC_PRINTER=") + c.destination});
    expect_clean_run(r, 3);
  }
}


// The default destination lies in the dictionary directory, where another
// user may have put anything at PRN.TXT: a link or what is not a regular
// file is named on line 25 and never written through, and the dictionary
// goes on.
TEST(PrintToTheDictionaryDirectory, ALinkOrAPipeAtPrnTxtIsRefused) {
  const std::string message = " Impresora PRN.TXT: es un enlace o no es un fichero. Pulse una tecla.";
  const struct {
    const char* what;
    bool dangling;  // a link to a name where nothing is yet
    bool pipe;
  } cases[] = {{"a link to a private file", false, false}, {"a link to nowhere", true, false}, {"a pipe", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppDir dir;
    write_dictionary({entry('E', "CASA", "CASA")});
    const std::filesystem::path victim = dir.path() / "private";
    if (!c.dangling) std::ofstream(victim) << "not to be touched\n";
    if (c.pipe) {
      ASSERT_EQ(::mkfifo("PRN.TXT", 0666), 0);
    } else {
      std::filesystem::create_symlink(victim, "PRN.TXT");
    }
    const FlowResult r = run_flow(
        {
            {kF4, nullptr},
            {kF4, [&](Check& c) { c.at(25, 1, (message + std::string(80, ' ')).substr(0, 80)); }},
            {"x", [](Check& c) { c.at(2, 62, "Castell\xA0n-Astur "); }},
            {kEsc, nullptr},
        });
    expect_clean_run(r, 3);
    if (c.dangling) {
      EXPECT_FALSE(std::filesystem::exists(victim));
    } else if (!c.pipe) {
      EXPECT_EQ(file_text(victim.string()), "not to be touched\n");
    }
  }
}

// In a team's directory (its group may write it, setgid) the first print
// makes PRN.TXT as the dictionary's files are made, so that the next
// member's print appends to it; a PRN.TXT that is there keeps its mode.
TEST(PrintToTheDictionaryDirectory, ATeamsPrnTxtIsTheGroupsAndKeepsItsMode) {
  AppDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 02770), 0);
  write_dictionary({entry('E', "CASA", "CASA")});
  const std::vector<FlowStep> print = {
      {"cas" + kF4, nullptr},
      {kF4, [](Check& c) { c.at(2, 62, "Castell\xA0n-Astur "); }},
      {kEsc, nullptr},
  };
  expect_clean_run(run_flow(print), 2);
  struct stat made {}, directory {};
  ASSERT_EQ(::stat("PRN.TXT", &made), 0);
  ASSERT_EQ(::stat(dir.path().c_str(), &directory), 0);
  EXPECT_EQ(made.st_mode & 07777, 0660u);
  EXPECT_EQ(made.st_gid, directory.st_gid);
  const std::uintmax_t first = std::filesystem::file_size("PRN.TXT");
  ASSERT_GT(first, 0u);
  ASSERT_EQ(::chmod("PRN.TXT", 0640), 0);
  expect_clean_run(run_flow(print), 2);
  ASSERT_EQ(::stat("PRN.TXT", &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  EXPECT_EQ(std::filesystem::file_size("PRN.TXT"), 2 * first);
}

}  // namespace
