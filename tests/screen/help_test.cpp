// F1 help through the headless console: the chain, its prompts, the screen
// put back; the panel file search; damaged panel files; the keys that
// panels name, pressed on a terminal.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/headless.h"
#include "platform/key_sequences.h"
#include "runtime/program.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/panel.h"
#include "screen/screen_output.h"
#include "tests/screen/forms_fixture.h"
#include "tests/support/counted_text.h"
#include "tools/pancomp/key_names.h"

namespace {

const std::string kF1("\x00\x3B", 2), kUp("\x00\x48", 2), kEnd("\x00\x4F", 2);

std::string line25(const std::string& text) { return text + std::string(80 - text.size(), ' '); }
const std::string kPromptNext = line25("  RETURN=Siguiente ayuda  Esc=Fin de aida ");
const std::string kPromptLast = line25("  Esc=Fin de aida ");

void open_test_panels() {
  panel_file_close();
  panel_file_open(Counted(forms_panel_file()));
}

class HelpTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    open_test_panels();
    draw_pattern();
    cursor_set(12, 34);
    before_ = copy_cells();
  }
  // F1 as the user presses it; key_read reports no key.
  void press_f1() {
    headless_type_ahead(kF1);
    KeyEvent key = key_read();
    EXPECT_EQ(key[0], kKeyNone);
    temp_release();
  }
  void expect_screen_as_before() {
    EXPECT_EQ(script_left(), 0u);
    EXPECT_EQ(copy_cells(), before_);
    EXPECT_EQ(video_cells(), before_);
    EXPECT_EQ(headless_cursor_row(), 12);
    EXPECT_EQ(headless_cursor_col(), 34);
  }
  std::vector<uint16_t> before_;
};

TEST_F(HelpTest, ChainOfThreePagesOnReturnAndPutsTheScreenBack) {
  help_set_panel(10);
  script_user({
      {[&] {
         EXPECT_EQ(copy_row(6).substr(9, 41), "| Primera ayuda                         |");
         EXPECT_EQ(copy_attr(6, 10), 0x3F);
         EXPECT_EQ(copy_row(25), kPromptNext);
         EXPECT_EQ(copy_attr(25, 1), 0xB5);
         EXPECT_EQ(copy_attr(25, 80), 0xB5);
         EXPECT_EQ(headless_cursor_row(), 25);
         EXPECT_EQ(headless_cursor_col(), 79);
       },
       "\r"},
      {[&] {
         EXPECT_EQ(copy_row(7).substr(11, 13), "Segunda ayuda");
         // The first panel has gone before the second is drawn.
         for (int c = 0; c < 80; ++c) EXPECT_EQ(screen_copy[5 * 80 + c], before_[5 * 80 + c]);
         EXPECT_EQ(copy_row(25), kPromptNext);
       },
       "\r"},
      {[&] {
         EXPECT_EQ(copy_row(7).substr(13, 13), "Tercera ayuda");
         EXPECT_EQ(copy_attr(7, 14), 0x4E);
         EXPECT_EQ(copy_row(25), kPromptLast);
       },
       "\r"},
  });
  press_f1();
  expect_screen_as_before();
}

class HelpEndKeyTest : public HelpTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HelpEndKeyTest, EndsHelpAtOnce) {
  help_set_panel(10);
  script_user({{nullptr, GetParam()}});
  press_f1();
  expect_screen_as_before();
  EXPECT_EQ(headless_beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(EscAndEnd, HelpEndKeyTest, ::testing::Values(std::string("\x1b"), kEnd),
                         [](const auto& info) { return std::string(info.param == "\x1b" ? "Esc" : "End"); });

TEST_F(HelpTest, OtherSpecialKeysBeepAndGoOnWithTheChain) {
  // Cursor-up, and F1 itself: inside help F1 reaches the help's own key
  // loop as an ordinary special key.  Characters are ignored.
  help_set_panel(10);
  script_user({
      {nullptr, "x" + kUp},
      {[&] { EXPECT_EQ(copy_row(7).substr(11, 13), "Segunda ayuda"); }, kF1},
      {[&] { EXPECT_EQ(copy_row(7).substr(13, 13), "Tercera ayuda"); }, "\x1b"},
  });
  press_f1();
  EXPECT_EQ(headless_beeps(), 2);
  expect_screen_as_before();
}

TEST_F(HelpTest, CtrlEWhileHelpIsShowingDoesNothing) {
  help_set_panel(12);
  std::string frame_row;
  script_user({
      {nullptr, "\x05"},
      {[&] {
         frame_row = copy_row(21);
         EXPECT_EQ(copy_row(25), kPromptLast);
       },
       "\x1b"},
  });
  press_f1();
  std::string before21;
  for (int c = 0; c < 80; ++c) before21 += static_cast<char>(before_[20 * 80 + c] & 0xFF);
  EXPECT_EQ(frame_row, before21);
  expect_screen_as_before();
}

TEST_F(HelpTest, ChainThatComesBackGoesRoundUntilEsc) {
  help_set_panel(30);
  auto shows = [&](int row, const char* text) {
    return [&, row, text] {
      EXPECT_EQ(copy_row(row).substr(0, 9), text);
      EXPECT_EQ(copy_row(25), kPromptNext);
    };
  };
  script_user({
      {shows(2, "Bucle uno"), "\r"},
      {shows(3, "Bucle dos"), "\r"},
      {shows(2, "Bucle uno"), "\x1b"},
  });
  press_f1();
  expect_screen_as_before();
}

TEST_F(HelpTest, ChainNamingAMissingPanelOffersOnlyEsc) {
  help_set_panel(50);
  script_user({{[&] { EXPECT_EQ(copy_row(25), kPromptLast); }, "\r"}});
  press_f1();
  expect_screen_as_before();
}

TEST_F(HelpTest, BoxOffTheScreenIsCutToIt) {
  help_set_panel(40);
  script_user({{[&] { EXPECT_EQ(copy_row(20).substr(69, 11), "abcdefghijk"); }, "\x1b"}});
  press_f1();
  expect_screen_as_before();
}

TEST_F(HelpTest, MissingHelpPanelSwallowsF1) {
  help_set_panel(7);
  press_f1();
  expect_screen_as_before();
}

TEST_F(HelpTest, PanelDisplayLeavesThePanelAndReplacesPlaceholders) {
  EXPECT_EQ(panel_display(20), 1);
  EXPECT_EQ(copy_row(3).substr(0, 38), "Pulse Esc      o RETURN  , no @@@@@@36");
  EXPECT_EQ(panel_display(40), 1);
  EXPECT_EQ(copy_row(20).substr(69, 11), "abcdefghijk");
  // The line starting in column 75 of line 25 stops at the last cell.
  EXPECT_EQ(copy_row(25).substr(74, 6), "012345");
  EXPECT_EQ(panel_display(1), 1);
  EXPECT_EQ(copy_row(1).substr(0, 18), "Pantalla principal");
  EXPECT_EQ(copy_attr(1, 1), 0x1F);
  EXPECT_EQ(panel_display(99), 0);
  EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(HelpTest, MonochromeUsesTheIndexOfTheLine) {
  colour_mode = 0;
  EXPECT_EQ(panel_display(10), 1);
  EXPECT_EQ(copy_attr(6, 10), 0x70);  // inverse
  EXPECT_EQ(panel_display(12), 1);
  EXPECT_EQ(copy_attr(7, 14), 0x0F);  // bright
  EXPECT_EQ(copy_attr(7, 30), 0x07);  // an index outside the table: normal
  colour_mode = 1;
}

// The keys a help panel can name ({NAME} in a panel source), each as a
// terminal of the xterm kind sends it when the key is pressed.
struct NamedKey {
  const char* name;
  std::string terminal;
};
const NamedKey kNamedKeys[] = {
    {"Esc", "\x1b"},           {"RETURN", "\r"},           {"izqda.", "\x1b[D"},        {"derecha", "\x1b[C"},
    {"abajo", "\x1b[B"},       {"arriba", "\x1b[A"},       {"End", "\x1b[F"},           {"Home", "\x1b[H"},
    {"Pg Up", "\x1b[5~"},      {"Pg Dn", "\x1b[6~"},       {"Ins", "\x1b[2~"},          {"Del", "\x1b[3~"},
    {"TAB", "\t"},             {"F1", "\x1bOP"},           {"F2", "\x1bOQ"},            {"F3", "\x1bOR"},
    {"F4", "\x1bOS"},          {"F5", "\x1b[15~"},         {"F6", "\x1b[17~"},          {"F7", "\x1b[18~"},
    {"F8", "\x1b[19~"},        {"Shift-F1", "\x1b[1;2P"},  {"Shift-F2", "\x1b[1;2Q"},   {"Shift-F3", "\x1b[1;2R"},
    {"Shift-F4", "\x1b[1;2S"}, {"Shift-F5", "\x1b[15;2~"}, {"Shift-F6", "\x1b[17;2~"},  {"Shift-F7", "\x1b[18;2~"},
    {"Shift-F8", "\x1b[19;2~"}, {"F9", "\x1b[20~"},        {"<--", "\x7f"},             {"Shift-F9", "\x1b[20;2~"},
    {"Shft-F10", "\x1b[21;2~"},
};

// A key pressed under the name a panel gives it reaches the program as the
// key number the panel compiler writes for that name: "{F4}  pa llistar"
// on the screen means that pressing F4 lists.
TEST_F(FormsTest, AKeyPressedUnderItsPanelNameIsTheNumberCompiledForIt) {
  panel_file_close();  // F1 too reaches the caller as a key
  for (const NamedKey& k : kNamedKeys) {
    SCOPED_TRACE(k.name);
    int beeps = 0;
    headless_type_ahead(decode_key_bytes(k.terminal, TerminalFamily::kXterm, &beeps));
    KeyEvent key = key_read();
    const int kind = key[0], code = key[2];
    temp_release();
    EXPECT_EQ(kind, kKeySpecial);
    EXPECT_EQ(pancomp_key_number(k.name, static_cast<int>(std::strlen(k.name))), key_number(KeyCode(code)));
    EXPECT_EQ(key_read()[0], kKeyNone) << "one press gave more than one key";
    temp_release();
  }
}

// The dictionary's own help panels name only keys that can be pressed:
// every {NAME} in their source is a key of the table above.
TEST(DictionaryPanels, NameOnlyKeysThatCanBePressed) {
  std::ifstream in(std::string(DIC_SOURCE_DIR) + "/data/dic.panels");
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(source.empty());
  int named = 0;
  for (std::size_t open = source.find('{'); open != std::string::npos; open = source.find('{', open + 1)) {
    if (source.compare(open, 2, "{{") == 0) {
      ++open;
      continue;
    }
    const std::size_t close = source.find('}', open);
    ASSERT_NE(close, std::string::npos);
    const std::string name = source.substr(open + 1, close - open - 1);
    const int number = pancomp_key_number(name.data(), static_cast<int>(name.size()));
    const bool pressable = std::any_of(std::begin(kNamedKeys), std::end(kNamedKeys), [&](const NamedKey& k) {
      return number >= 0 && pancomp_key_number(k.name, static_cast<int>(std::strlen(k.name))) == number;
    });
    EXPECT_TRUE(pressable) << "{" << name << "}";
    ++named;
  }
  EXPECT_GT(named, 0);
}

TEST_F(FormsTest, F1BeforeThePanelFileIsOpenIsAKey) {
  panel_file_close();
  headless_type_ahead(kF1);
  KeyEvent key = key_read();
  EXPECT_EQ(key[0], kKeySpecial);
  EXPECT_EQ(key[2], kCodeF1);
  temp_release();
}

// The panel file along PATH.
class PanelSearchTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    panel_file_close();
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/forms_path_XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(root_ + "/bin");
    fs::create_directory(root_ + "/work");
    fs::copy_file(forms_panel_file(), root_ + "/bin/FORMS.PAN");
    old_cwd_ = fs::current_path();
    fs::current_path(root_ + "/work");
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(root_);
    panel_file_close();
    FormsTest::TearDown();
  }
  void answer_error() { headless_type_when_waiting(" "); }
  std::string root_, old_path_;
  std::filesystem::path old_cwd_;
};

TEST_F(PanelSearchTest, FoundInADirectoryOfPath) {
  setenv("PATH", ("/nonexistent::" + root_ + "/bin").c_str(), 1);
  panel_file_open(Counted("FORMS.PAN"));
  EXPECT_TRUE(panel_file_is_open());
  EXPECT_EQ(panel_display(1), 1);
}

TEST_F(PanelSearchTest, NameMatchesIgnoringCase) {
  setenv("PATH", (root_ + "/bin/").c_str(), 1);
  panel_file_open(Counted("forms.pan"));
  EXPECT_TRUE(panel_file_is_open());
}

TEST_F(PanelSearchTest, ElementTooLongForTheNameRoomIsSkipped) {
  setenv("PATH", (std::string(5000, 'x') + ":" + root_ + "/bin").c_str(), 1);
  panel_file_open(Counted("FORMS.PAN"));
  EXPECT_TRUE(panel_file_is_open());
}

TEST_F(PanelSearchTest, ProblemsEndWithError46) {
  setenv("PATH", (root_ + "/bin").c_str(), 1);
  // Not searched along PATH: a name with ":" or "/".
  EXPECT_EXIT((answer_error(), panel_file_open(Counted("C:FORMS.PAN"))), ::testing::ExitedWithCode(46), "");
  EXPECT_EXIT((answer_error(), panel_file_open(Counted("sub/FORMS.PAN"))), ::testing::ExitedWithCode(46), "");
  // A file that is nowhere: the error says where it was looked for.
  EXPECT_EXIT((answer_error(), panel_file_open(Counted("NONE.PAN"))), ::testing::ExitedWithCode(46),
              "NONE.PAN was not found: looked in /.* and in the directories of PATH \\(" + root_ + "/bin\\)");
  EXPECT_EXIT((answer_error(), panel_display(1)), ::testing::ExitedWithCode(46), "");
  panel_file_open(Counted("FORMS.PAN"));
  EXPECT_EXIT((answer_error(), panel_file_open(Counted("FORMS.PAN"))), ::testing::ExitedWithCode(46), "");
}

// Every panel of every cut of the test file is drawn as far as it is sound,
// never read outside a buffer (the sanitizer build checks).
TEST_F(FormsTest, TruncatedPanelFileDrawsWhatIsSound) {
  std::ifstream in(forms_panel_file(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100u);
  char name[] = "/tmp/forms_cut_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  for (size_t cut : {size_t(1), size_t(30), size_t(100), bytes.size() / 2, bytes.size() - 1}) {
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(cut));
    panel_file_close();
    panel_file_open(Counted(name));
    for (int n : {0, 1, 10, 11, 12, 20, 30, 31, 40, 1000}) panel_display(n);
  }
  panel_file_close();
  std::remove(name);
}

}  // namespace
