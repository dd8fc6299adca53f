// crovin on a real terminal (a tmux pane): the box drawn in Unicode at its
// place, a small window waited for, a key pressed in it dropped, one key
// press per key wait, the terminal given back at the end, a terminal type
// that cannot place the cursor refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/launcher/crovin_run.h"
#include "tests/support/tmux_session.h"

namespace {

using crovin_test::Scratch;

std::string crovin_command(const Scratch& t, const std::string& environment = "") {
  return "cd '" + t.work().string() + "' && env PATH='" + (t.base() / "stubs").string() +
         ":/usr/bin:/bin' DIC_TEST_SEARCH_ROOT='" + t.root().string() + "' " + environment + " '" +
         DIC_BIN_DIR + "/crovin'";
}

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class CrovinTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(CrovinTerminal, DrawsTheBoxAndRunsTheInstallerAfterAKey) {
  Scratch t;
  TmuxSession pane(crovin_command(t));
  ASSERT_TRUE(pane.wait_for("Pulse una tecla para continuar", 30000)) << pane.capture();
  std::string top = "          \u250C\u2500\u2500\u2500 AVISO ";
  for (int i = 0; i < 49; ++i) top += "\u2500";
  EXPECT_TRUE(starts_with(pane.row(10), top + "\u2510  ")) << pane.row(10);
  EXPECT_TRUE(starts_with(pane.row(11),
                          "          \u2502      ATENCION,  el programa se encuentra sin instalar. Se \u2502  "))
      << pane.row(11);
  EXPECT_TRUE(starts_with(pane.row(12), "          \u2502   va a proceder a su instalaci\u00F3n.  "));
  EXPECT_TRUE(starts_with(pane.row(19), "          \u2502         Pulse una tecla para continuar      ...  "));
  std::string bottom = "          \u2514";
  for (int i = 0; i < 59; ++i) bottom += "\u2500";
  EXPECT_TRUE(starts_with(pane.row(20), bottom + "\u2518  "));

  pane.send_keys({"x"});
  EXPECT_EQ(pane.wait_exit(30000), 0);
  EXPECT_EQ(t.read("calls"), "descom dic.cmp in " + t.work().string() + "\n");
  // The alternate screen is left: the box is gone.
  EXPECT_EQ(pane.capture().find("AVISO"), std::string::npos);
}

TEST_F(CrovinTerminal, SmallWindowIsWaitedForWithAMessage) {
  Scratch t;
  TmuxSession pane(crovin_command(t), {}, 70, 22);
  ASSERT_TRUE(pane.wait_for("Ventana demasiado peque\u00F1a", 30000)) << pane.capture();
  EXPECT_NE(pane.capture().find("Ahora: 70 x 22."), std::string::npos) << pane.capture();
  pane.resize(80, 25);
  ASSERT_TRUE(pane.wait_for("Pulse una tecla para continuar", 30000)) << pane.capture();
  EXPECT_EQ(pane.capture().find("Ventana"), std::string::npos) << pane.capture();
  EXPECT_TRUE(starts_with(pane.row(10), "          \u250C\u2500\u2500\u2500 AVISO ")) << pane.capture();
  pane.send_keys({"x"});
  EXPECT_EQ(pane.wait_exit(30000), 0);
  EXPECT_EQ(t.read("calls"), "descom dic.cmp in " + t.work().string() + "\n");
}

TEST_F(CrovinTerminal, AnEscapeSequenceIsOneKey) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  TmuxSession pane(crovin_command(t, "DIC_TEST_REFUSE_LOCKS=1"));
  ASSERT_TRUE(pane.wait_for("no est\u00E1 cargado", 30000)) << pane.capture();
  pane.send_keys({"Up"});
  ASSERT_TRUE(pane.wait_for("Fichero no encontrado", 30000)) << pane.capture();
  EXPECT_EQ(pane.wait_exit(500), -1);  // still waiting at the second prompt
  pane.send_keys({"F1"});
  EXPECT_EQ(pane.wait_exit(30000), 1);
}

TEST_F(CrovinTerminal, CtrlCGivesTheTerminalBack) {
  Scratch t;
  // A shell that catches Ctrl-C outlives crovin to show the keyboard modes
  // it was left with; crovin, started with the signal's usual action (a
  // signal ignored by the parent would stay ignored), ends on it.
  t.write("after_crovin.sh", "trap : INT\n" + crovin_command(t) + "\nstty -a\necho END\n");
  TmuxSession pane("sh '" + (t.base() / "after_crovin.sh").string() + "'");
  ASSERT_TRUE(pane.wait_for("sin instalar", 30000)) << pane.capture();
  pane.send_keys({"C-c"});
  ASSERT_TRUE(pane.wait_for("END", 30000)) << pane.capture();
  std::string screen = pane.capture();
  EXPECT_EQ(screen.find("AVISO"), std::string::npos);
  EXPECT_NE(screen.find(" icanon"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-echo "), std::string::npos) << screen;
  EXPECT_TRUE(t.read("calls").empty());
}

// A key pressed at the key wait while the window is too small to show the
// box is dropped with a beep (the installer does not start); the box comes
// back as it was.
TEST_F(CrovinTerminal, AKeyWhileTheWindowIsTooSmallIsDropped) {
  Scratch t;
  TmuxSession pane(crovin_command(t));
  ASSERT_TRUE(pane.wait_for("Pulse una tecla para continuar", 30000)) << pane.capture();
  const std::string before = pane.capture();
  const int bells = pane.bells();
  pane.resize(60, 20);
  ASSERT_TRUE(pane.wait_for("Ahora: 60 x 20.", 30000)) << pane.capture();
  pane.send_keys({"x"});
  EXPECT_TRUE(pane.wait_for_bell(bells, 30000)) << "no beep for the dropped key";
  pane.resize(80, 25);
  EXPECT_TRUE(pane.wait_for(before, 30000)) << "before:\n" << before << "\nnow:\n" << pane.capture();
  EXPECT_EQ(pane.wait_exit(500), -1);
  EXPECT_TRUE(t.read("calls").empty());
  pane.send_keys({"x"});
  EXPECT_EQ(pane.wait_exit(30000), 0);
  EXPECT_EQ(t.read("calls"), "descom dic.cmp in " + t.work().string() + "\n");
}

// A terminal type that cannot place the cursor is refused as an unknown one
// is: one line on stderr and exit code 1, before anything is drawn or run.
TEST_F(CrovinTerminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
  const struct {
    const char* term;
    const char* message;
  } cases[] = {
      {"dumb", "No se puede usar el terminal: no puede situar el cursor (TERM=dumb).\n"},
      {"no-such-terminal", "No se puede usar el terminal: tipo de terminal desconocido (TERM).\n"},
  };
  for (const auto& c : cases) {
    Scratch t;
    TmuxSession pane(crovin_command(t, std::string("TERM=") + c.term) + " 2>'" + (t.base() / "stderr").string() + "'");
    EXPECT_EQ(pane.wait_exit(30000), 1) << c.term << "\n" << pane.capture();
    EXPECT_EQ(t.read("stderr"), c.message);
    EXPECT_TRUE(t.read("calls").empty()) << c.term;
  }
}

}  // namespace
