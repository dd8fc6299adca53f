// zelbra end to end: the real program in a tmux terminal of 80 x 25, started
// in an empty directory with the program directory on PATH (where DIC.PAN
// is found), driven by keys and read back from the pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"
#include "tests/support/zelbra_words.h"

namespace fs = std::filesystem;

namespace {

// Bounded waits, generous for a loaded machine and the sanitizer build.
constexpr int kWait = 20000;

std::string file_text(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The entries of DICCIO.dtc in record order, "-" for a free slot.
std::vector<std::string> records(const fs::path& dir) {
  const std::string bytes = file_text(dir / "DICCIO.dtc");
  std::vector<std::string> out;
  for (size_t at = 38; at + 38 <= bytes.size(); at += 38) {
    if (bytes[at] != 0) {
      out.push_back("-");
    } else {
      out.push_back(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at + 37])));
    }
  }
  return out;
}

std::string entry(char direction, const std::string& headword, const std::string& translation) {
  return std::string(1, direction) + (headword + std::string(15, ' ')).substr(0, 15) + translation;
}

class E2eApp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("dic-e2e-app-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // zelbra started in the test directory, its program directory on PATH.
  std::unique_ptr<TmuxSession> start(const TmuxSession::Environment& extra = {}) {
    auto session = std::make_unique<TmuxSession>(
        "cd '" + dir_.string() + "' && PATH='" + DIC_BIN_DIR + "':\"$PATH\" exec zelbra", extra);
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->wait_for("Castellán-Astur", kWait)) << session->capture();
    return session;
  }

  // Types a word, RETURN, and waits for the screen to settle on text.
  static void type(TmuxSession& s, const std::string& text, const std::string& wait) {
    s.send_text(text);
    s.send_keys({"Enter"});
    EXPECT_TRUE(s.wait_for(wait, kWait)) << s.capture();
  }

  static void quit(TmuxSession& s) {
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(kWait), 0) << s.capture();
  }

  fs::path dir_;
};

TEST_F(E2eApp, AddAWordAndFindItInBothDirections) {
  auto s = start();
  type(*s, "camión", "Asturianu");
  s->send_text("camion");
  s->send_keys({"Enter"});
  type(*s, "cam", "Entraes que principien");
  EXPECT_NE(s->row(11).find("│CAMIÓN              │      │CAMION              │"), std::string::npos) << s->capture();
  EXPECT_NE(s->row(6).find("CAMIÓN                      CAMION"), std::string::npos) << s->capture();
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  s->send_keys({"Tab"});
  EXPECT_TRUE(s->wait_for("Astur-Castellán", kWait));
  type(*s, "camion", "Entraes que principien");
  EXPECT_NE(s->row(11).find("│CAMIÓN              │      │CAMION              │"), std::string::npos) << s->capture();
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  quit(*s);
  // Shown in capitals, stored as typed with a-z upper-cased.
  EXPECT_EQ(records(dir_), (std::vector<std::string>{entry('E', "CAMI\xA2N", "CAMION"), entry('I', "CAMION", "CAMI\xA2N")}));
}

TEST_F(E2eApp, DeleteFromTheListAndTheMessageOfABadWord) {
  auto s = start();
  ASSERT_TRUE(zelbra_add(*s, "gato", "gatu", kZelbraCastilianColumn, kWait)) << s->capture();
  ASSERT_TRUE(zelbra_add(*s, "gatera", "gatera", kZelbraCastilianColumn, kWait)) << s->capture();
  type(*s, "1abc", "U>ÚTIL,N>ÑISU,E>ÉLIGU.Cinque una Tecla pa siguir");
  s->send_keys({"x"});
  type(*s, "gat", "Entraes que principien");
  EXPECT_NE(s->row(11).find("│GATERA"), std::string::npos) << s->capture();
  EXPECT_NE(s->row(12).find("│GATO"), std::string::npos) << s->capture();
  s->send_keys({"DC"});  // GATERA: the list starts again with GATO alone
  EXPECT_TRUE(s->wait_for("     GATO                        GATU", kWait)) << s->capture();
  EXPECT_NE(s->row(11).find("│GATO           "), std::string::npos) << s->capture();
  EXPECT_EQ(s->row(12).find("GATO"), std::string::npos) << s->capture();
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  quit(*s);
  EXPECT_EQ(records(dir_), (std::vector<std::string>{entry('E', "GATO", "GATU"), entry('I', "GATU", "GATO"), "-", "-"}));
}

// The look-up beyond the entries that begin with the word: a form of a
// headword is found, a slip is offered its near spelling (Esc back to the
// word, F2 to add it as typed), and a word with nothing near it reaches the
// translation prompt as it always did.
TEST_F(E2eApp, AFormASlipAndTheAddPath) {
  auto s = start();
  ASSERT_TRUE(zelbra_add(*s, "cantar", "cantar", kZelbraCastilianColumn, kWait)) << s->capture();
  type(*s, "cantábamos", "ye forma de CANTAR");
  EXPECT_NE(s->row(11).find("│CANTAR              │      │CANTAR              │"), std::string::npos) << s->capture();
  EXPECT_EQ(s->row(25).rfind("CANTÁBAMOS ye forma de CANTAR: pret. imperf. 1ª pl.", 0), 0u)
      << s->capture();
  s->send_keys({"Escape"});
  ASSERT_TRUE(s->wait_for_cursor(6, kZelbraCastilianColumn, kWait)) << s->capture();
  type(*s, "cnatar", "¿Quería dicir una d'estes?");
  EXPECT_NE(s->row(11).find("│CANTAR "), std::string::npos) << s->capture();
  EXPECT_NE(s->row(21).find("F2     Amestar"), std::string::npos) << s->capture();
  s->send_keys({"Escape"});  // back to the word, to mend it
  EXPECT_TRUE(s->wait_for("     cnatar                                                                   ", kWait))
      << s->capture();
  s->send_keys({"Enter"});  // the same word again, and F2: it is added as typed
  ASSERT_TRUE(s->wait_for("F2     Amestar", kWait)) << s->capture();
  s->send_keys({"F2"});
  ASSERT_TRUE(s->wait_for_cursor(6, kZelbraAsturianColumn, kWait)) << s->capture();
  EXPECT_NE(s->row(6).find("     CNATAR "), std::string::npos) << s->capture();
  s->send_text("cnatar");
  s->send_keys({"Enter"});
  ASSERT_TRUE(s->wait_for_cursor(6, kZelbraCastilianColumn, kWait)) << s->capture();
  ASSERT_TRUE(zelbra_add(*s, "perro", "perru", kZelbraCastilianColumn, kWait)) << s->capture();    // no list
  quit(*s);
  EXPECT_EQ(records(dir_), (std::vector<std::string>{entry('E', "CANTAR", "CANTAR"), entry('I', "CANTAR", "CANTAR"),
                                                     entry('E', "CNATAR", "CNATAR"), entry('I', "CNATAR", "CNATAR"),
                                                     entry('E', "PERRO", "PERRU"), entry('I', "PERRU", "PERRO")}));
}

TEST_F(E2eApp, ListThenPrintToAFileThenCompact) {
  const fs::path printer = dir_ / "printed.txt";
  auto s = start({{"DIC_PRINTER", printer.string()}});
  for (const char* pair : {"casa casa", "casona casa grande", "perro perru"}) {
    const std::string p(pair);
    ASSERT_TRUE(zelbra_add(*s, p.substr(0, p.find(' ')), p.substr(p.find(' ') + 1), kZelbraCastilianColumn, kWait))
        << s->capture();
  }
  s->send_keys({"F4"});
  EXPECT_TRUE(s->wait_for("[F4] Emprentora", kWait)) << s->capture();
  EXPECT_NE(s->row(3).find("│Castellán      │Torna               │"), std::string::npos) << s->capture();
  EXPECT_NE(s->row(6).find("│CASONA         │CASA GRANDE         │"), std::string::npos) << s->capture();
  s->send_keys({"F4"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait)) << s->capture();
  // A file is read with cat: UTF-8 text, and line 25 says where it is.
  EXPECT_NE(s->row(25).find(" Emprent\u00e1u en " + printer.string()), std::string::npos) << s->capture();
  const std::string printed = file_text(printer);
  EXPECT_NE(printed.find("P\u00e1xina :    1\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  CASONA................... CASA GRANDE         \n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;

  // Delete PERRO and its mirror, then compact: the free slots go.
  type(*s, "perro", "Entraes que principien");
  s->send_keys({"DC"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait)) << s->capture();
  EXPECT_EQ(records(dir_).size(), 5u);
  s->send_keys({"S-F1"});
  type(*s, "cas", "Entraes que principien");
  EXPECT_NE(s->row(11).find("│CASA"), std::string::npos) << s->capture();
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  quit(*s);
  EXPECT_EQ(records(dir_), (std::vector<std::string>{entry('E', "CASA", "CASA"), entry('I', "CASA", "CASA"),
                                                     entry('E', "CASONA", "CASA GRANDE")}));
  EXPECT_FALSE(fs::exists(dir_ / "AUX$$$.dtc"));
}

// A key pressed while the window is too small to show the screen (the user
// cannot see what it would act on) is dropped with a beep; the screen comes
// back as it was.  Del in the list would have deleted GATO, RETURN in the
// word field would have searched.
TEST_F(E2eApp, KeysPressedWhileTheWindowIsTooSmallAreDropped) {
  auto s = start();
  type(*s, "gato", "Asturianu");
  s->send_text("gatu");
  s->send_keys({"Enter"});
  auto press_hidden = [&](const std::vector<std::string>& keys) {
    const std::string before = s->capture();
    const int bells = s->bells();
    s->resize(60, 20);
    ASSERT_TRUE(s->wait_for("Ahora: 60 x 20.", kWait)) << s->capture();
    s->send_keys(keys);
    EXPECT_TRUE(s->wait_for_bell(bells, kWait)) << "no beep for the dropped keys";
    s->resize(80, 25);
    EXPECT_TRUE(s->wait_for(before, kWait)) << "before:\n" << before << "\nnow:\n" << s->capture();
  };

  type(*s, "gat", "Entraes que principien");
  press_hidden({"DC", "Enter"});
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  s->send_text("gat");
  EXPECT_TRUE(s->wait_for("\u2551     gat ", kWait)) << s->capture();
  press_hidden({"Enter"});
  s->send_keys({"Enter"});  // the word is still in its field
  EXPECT_TRUE(s->wait_for("Entraes que principien", kWait)) << s->capture();
  EXPECT_NE(s->row(11).find("\u2502GATO"), std::string::npos) << s->capture();
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  quit(*s);
  EXPECT_EQ(records(dir_), (std::vector<std::string>{entry('E', "GATO", "GATU"), entry('I', "GATU", "GATO")}));
}

// The user's own words in the real program: F7 in the list saves the entry
// under the bar into the state directory's saved list, and F8 on the main
// screen lists the history, from which RETURN looks the word up again.
TEST_F(E2eApp, SaveAnEntryAndLookAWordUpAgainFromTheHistory) {
  const fs::path state = dir_ / "state";
  auto s = start({{"XDG_STATE_HOME", state.string()}});
  ASSERT_TRUE(zelbra_add(*s, "gato", "gatu", kZelbraCastilianColumn, kWait)) << s->capture();
  type(*s, "gat", "Entraes que principien");
  s->send_keys({"F7"});
  EXPECT_TRUE(s->wait_for("Guardóse GATO ente les pallabres guardaes.", kWait)) << s->capture();
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  s->send_keys({"F8"});
  ASSERT_TRUE(s->wait_for("Pallabres buscaes, la postrera primero", kWait)) << s->capture();
  EXPECT_NE(s->row(11).find("│ gat                     GATO                    castellán"), std::string::npos)
      << s->capture();
  s->send_keys({"Enter"});
  EXPECT_TRUE(s->wait_for("Entraes que principien", kWait)) << s->capture();
  EXPECT_NE(s->row(11).find("\u2502GATO"), std::string::npos) << s->capture();
  s->send_keys({"Escape"});
  EXPECT_TRUE(s->wait_for("Escriba una pallabra", kWait));
  quit(*s);
  const std::string saved = file_text(state / "dic" / "saved");
  EXPECT_NE(saved.find("\tspa-ast\tgat\tGATO\n"), std::string::npos) << saved;
}

}  // namespace
