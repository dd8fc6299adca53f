// crovin on a real terminal (a tmux pane): the box drawn in Unicode at its
// place and in its colours, one key press per key wait, the terminal given
// back at the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/launcher/crovin_run.h"
#include "tests/launcher/tmux_pane.h"

namespace {

using crovin_test::Scratch;

std::string crovin_command(const Scratch& t, const std::string& environment = "") {
  return "cd '" + t.work().string() + "' && env PATH='" + (t.base() / "stubs").string() +
         ":/usr/bin:/bin' DIC_TEST_SEARCH_ROOT='" + t.root().string() + "' " + environment + " '" +
         DIC_BIN_DIR + "/crovin'";
}

std::string row(const std::string& screen, int number) {
  std::size_t start = 0;
  for (int i = 1; i < number && start != std::string::npos; ++i) {
    start = screen.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return screen.substr(start, screen.find('\n', start) - start);
}

TEST(CrovinTerminal, DrawsTheBoxAndRunsTheInstallerAfterAKey) {
  Scratch t;
  TmuxPane pane(crovin_command(t));
  ASSERT_TRUE(pane.wait_for_text("Pulse una tecla para continuar")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_EQ(row(screen, 10), "          \u250C\u2500\u2500\u2500 AVISO " + [] {
    std::string line;
    for (int i = 0; i < 49; ++i) line += "\u2500";
    return line;
  }() + "\u2510");
  EXPECT_EQ(row(screen, 11),
            "          \u2502      ATENCION,  el programa se encuentra sin instalar. Se \u2502");
  EXPECT_EQ(row(screen, 12).rfind("          \u2502   va a proceder a su instalaci\u00F3n.  ", 0), 0u);
  EXPECT_EQ(row(screen, 19).rfind("          \u2502         Pulse una tecla para continuar      ...  ", 0), 0u);
  // Messages in green, the frame in white.
  std::string coloured = pane.screen(true);
  EXPECT_NE(coloured.find("\x1b[32m    ATENCION"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[37m\u250C"), std::string::npos);

  pane.send_keys("x");
  EXPECT_EQ(pane.wait_for_exit(), 0);
  EXPECT_EQ(t.read("calls"), "descom dic.cmp in " + t.work().string() + "\n");
  // The alternate screen is left: the box is gone.
  EXPECT_EQ(pane.screen().find("AVISO"), std::string::npos);
}

TEST(CrovinTerminal, AnEscapeSequenceIsOneKey) {
  Scratch t;
  t.write("work/DICCIO.DTC", "");
  TmuxPane pane(crovin_command(t, "DIC_TEST_REFUSE_LOCKS=1"));
  ASSERT_TRUE(pane.wait_for_text("no est\u00E1 cargado")) << pane.screen();
  pane.send_keys("Up");
  ASSERT_TRUE(pane.wait_for_text("Fichero no encontrado")) << pane.screen();
  EXPECT_EQ(pane.wait_for_exit(0.5), -1);  // still waiting at the second prompt
  pane.send_keys("F1");
  EXPECT_EQ(pane.wait_for_exit(), 1);
}

TEST(CrovinTerminal, CtrlCGivesTheTerminalBack) {
  Scratch t;
  // The shell outlives crovin to show the keyboard modes it was left with.
  TmuxPane pane("trap '' INT; " + crovin_command(t) + "; stty -a; echo END; sleep 60");
  ASSERT_TRUE(pane.wait_for_text("sin instalar")) << pane.screen();
  pane.send_keys("C-c");
  ASSERT_TRUE(pane.wait_for_text("END")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_EQ(screen.find("AVISO"), std::string::npos);
  EXPECT_NE(screen.find(" icanon"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-echo "), std::string::npos) << screen;
  EXPECT_TRUE(t.read("calls").empty());
}

}  // namespace
