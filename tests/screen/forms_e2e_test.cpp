// F1 help, the Ctrl-E prompt running echo, and Ctrl-C, as a user meets them
// in a real terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/tmux_session.h"
#include "tests/support/wait_until.h"

namespace {

// Polls until the pane equals want (the screen put back exactly).
bool wait_screen(const TmuxSession& t, const std::string& want) {
  return test_wait::wait_until([&] { return t.capture() == want; },
                               std::chrono::milliseconds(TmuxSession::kDefaultWaitMs));
}

class FormsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    session_ = std::make_unique<TmuxSession>(FORMS_DEMO,
                                             TmuxSession::Environment{{"FORMS_DEMO_PANELS", FORMS_PANEL_FILE}});
    ASSERT_TRUE(session_->started());
    ASSERT_TRUE(session_->wait_for("F1=Ayuda"));
    session_->send_text("abc");
    ASSERT_TRUE(session_->wait_for("abc"));
    before_ = session_->capture();
  }
  std::unique_ptr<TmuxSession> session_;
  std::string before_;
};

TEST_F(FormsEndToEnd, HelpChainPagesAndTheScreenReturns) {
  TmuxSession& t = *session_;
  t.send_keys({"F1"});
  ASSERT_TRUE(t.wait_for("Primera ayuda"));
  EXPECT_NE(t.row(25).find("  RETURN=Siguiente ayuda  Esc=Fin de aida "), std::string::npos);
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Segunda ayuda"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Tercera ayuda"));
  EXPECT_EQ(t.row(25).find("RETURN"), std::string::npos);
  EXPECT_NE(t.row(25).find("  Esc=Fin de aida "), std::string::npos);
  t.send_keys({"Enter"});
  EXPECT_TRUE(wait_screen(t, before_)) << t.capture();
  t.send_keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST_F(FormsEndToEnd, CtrlERunsEchoAndTheScreenReturns) {
  TmuxSession& t = *session_;
  t.send_keys({"C-e"});
  ASSERT_TRUE(t.wait_for("Ejecutar:"));
  std::string with_frame = t.capture();
  t.send_text("echo hola-desde-echo");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Pulse una tecla para continuar.")) << t.capture();
  // The command's output stands above the message.
  EXPECT_NE(t.capture().find("hola-desde-echo"), std::string::npos) << t.capture();
  EXPECT_EQ(t.capture().find("Ejecutar:"), std::string::npos);
  t.send_keys({"x"});
  ASSERT_TRUE(t.wait_for("Ejecutar: echo hola-desde-echo")) << t.capture();
  t.send_keys({"Escape"});
  EXPECT_TRUE(wait_screen(t, before_)) << t.capture();
  t.send_keys({"Escape"});
  EXPECT_EQ(t.wait_exit(), 0);
  // Back in the shell's screen the answered message is gone.
  EXPECT_EQ(t.capture().find("Pulse una tecla"), std::string::npos) << t.capture();
}

TEST_F(FormsEndToEnd, CtrlEOnAnInteractiveCommand) {
  TmuxSession& t = *session_;
  t.send_keys({"C-e"});
  ASSERT_TRUE(t.wait_for("Ejecutar:"));
  // The answer is typed once the command runs and has the terminal: its
  // first line (written "lis''to", so that the prompt's text does not match)
  // is on the screen.
  t.send_text("echo lis''to; read answer; echo got-$answer");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("listo")) << t.capture();
  t.send_text("si");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("got-si")) << t.capture();
  ASSERT_TRUE(t.wait_for("Pulse una tecla para continuar."));
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Ejecutar:"));
  t.send_keys({"Escape"});
  EXPECT_TRUE(wait_screen(t, before_)) << t.capture();
}

TEST_F(FormsEndToEnd, CtrlCAsksAndTEnds) {
  TmuxSession& t = *session_;
  t.send_keys({"C-c"});
  ASSERT_TRUE(t.wait_for("Interrumpido por el usuario. C-Continuar  T-Terminar"));
  t.send_keys({"c"});
  EXPECT_TRUE(wait_screen(t, before_)) << t.capture();
  t.send_keys({"C-c"});
  ASSERT_TRUE(t.wait_for("Interrumpido por el usuario."));
  t.send_keys({"T"});
  EXPECT_EQ(t.wait_exit(), 100);
}

}  // namespace
