// dic serve beside a running zelbra on the same dictionary directory, in
// tmux: a pair added in zelbra is answered by the server at the next query
// once it is written, in both directions, while zelbra keeps the
// dictionary open; the server never changes the files.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/tmux_session.h"
#include "tests/tools/dicod/served_dictionary.h"

using namespace served_test;

namespace {

const fs::path kBin = DIC_BIN_DIR;
const fs::path kSource = DIC_SOURCE_DIR;
constexpr int kWaitMs = 120000;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ServedBesideZelbra, APairAddedInZelbraIsAnsweredAtTheNextQuery) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  std::string why;
  if (!can_serve(&why)) GTEST_SKIP() << why;
  for (const char* p : {"zelbra", "crovin", "DIC.PAN"})
    if (!fs::exists(kBin / p)) GTEST_SKIP() << (kBin / p).string() << " is not built yet";
  Home home("casa\tcasa\ncasa\tllar\nabrir\tabrir\n");
  ASSERT_TRUE(home.made()) << home.import_output;
  Server server(home.path());
  ASSERT_TRUE(server.ready()) << server.log();

  const std::string dic = "env DIC_HOME='" + home.path().string() + "' DIC_BUILD_DIR='" +
                          kBin.parent_path().string() + "' DIC_NO_BUILD=1 '" + (kSource / "dic").string() + "'";
  TmuxSession pane(dic);
  ASSERT_TRUE(pane.wait_for("Castell\u00E1n-Astur", kWaitMs)) << pane.capture();
  EXPECT_TRUE(has(dict(server.port(), "-d spa-ast casa").out, "LLAR"));
  const Outcome before = dict(server.port(), "-d spa-ast jirafa");
  EXPECT_TRUE(has(before.out, "No definitions found")) << before.out;

  // A word that is near nothing of the dictionary: zelbra goes straight to
  // its translation.
  pane.send_text("jirafa");
  pane.send_keys({"Enter"});
  pane.send_text("xirafa");
  pane.send_keys({"Enter"});
  bool found = false;
  for (int i = 0; i < 400 && !found; ++i) {
    const Outcome r = dict(server.port(), "-d spa-ast jirafa");
    // While zelbra writes, the answer may be that there is none yet, or
    // that the dictionary is busy; never anything else.
    ASSERT_TRUE(has(r.out, "No definitions found") || has(r.out, "XIRAFA") || has(r.out, "420"))
        << r.out << server.log();
    found = has(r.out, "XIRAFA");
  }
  EXPECT_TRUE(found) << pane.capture();
  const Outcome reverse = dict(server.port(), "-d ast-spa xirafa");
  EXPECT_TRUE(has(reverse.out, "JIRAFA")) << reverse.out;

  pane.send_keys({"Escape"});
  EXPECT_EQ(pane.wait_exit(kWaitMs), 0) << pane.capture();
  EXPECT_EQ(server.stop(), 0) << server.log();
  EXPECT_EQ(dicmd(home.path(), "check").status, 0);
}

}  // namespace
