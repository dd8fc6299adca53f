// crovin's terminal output byte for byte: fixed runs whose whole output
// stream (the screen drawn, the cursor moves, the colours, the terminal taken
// and given back) is compared with a recording kept beside this file. Runs
// on a pseudo terminal of 80 x 25 go through the keyboard modes and the size
// checks; runs with standard output in a file write the text of the screen,
// without terminal codes.
//
// CROVIN_SCREEN_BYTES_RECORD=1 writes the recordings anew instead.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/launcher/crovin_run.h"

namespace {

using crovin_test::Scratch;
namespace fs = std::filesystem;

fs::path recording(const std::string& name) {
  return fs::path(DIC_SOURCE_DIR) / "tests/launcher/screen_bytes" / (name + ".bytes");
}

void expect_recorded(const std::string& name, const std::string& bytes) {
  if (std::getenv("CROVIN_SCREEN_BYTES_RECORD") != nullptr) {
    fs::create_directories(recording(name).parent_path());
    std::ofstream(recording(name), std::ios::binary) << bytes;
    return;
  }
  std::ifstream in(recording(name), std::ios::binary);
  ASSERT_TRUE(in) << "no recording " << recording(name);
  std::ostringstream want;
  want << in.rdbuf();
  if (bytes == want.str()) return;
  const fs::path actual = fs::temp_directory_path() / (name + ".actual");
  std::ofstream(actual, std::ios::binary) << bytes;
  ADD_FAILURE() << name << ": the output differs from " << recording(name) << "; it is in " << actual;
}

// One step of a run on the pseudo terminal: wait until the output holds
// `shown`, then type `keys`.
struct Step {
  std::string shown;
  std::string keys;
};

// Runs crovin on a pseudo terminal of 80 x 25 and returns everything it
// wrote; the exit code goes to *exit_code.
std::string run_on_pty(const Scratch& t, const std::vector<std::string>& environment, const std::vector<Step>& steps,
                       int* exit_code) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(t.work().c_str()) != 0) _exit(126);
    setenv("PATH", ((t.base() / "stubs").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("DIC_TEST_SEARCH_ROOT", t.root().c_str(), 1);
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    unsetenv("DIC_CONSOLE");
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    const std::string program = std::string(DIC_BIN_DIR) + "/crovin";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  std::size_t next = 0;
  char buffer[4096];
  for (;;) {
    while (next < steps.size() && out.find(steps[next].shown) != std::string::npos) {
      (void)!write(master, steps[next].keys.data(), steps[next].keys.size());
      ++next;
    }
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once crovin and its children have closed the terminal
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(CrovinScreenBytes, OnAPseudoTerminal) {
  const std::string continuar = "continuar";
  {
    Scratch t;
    int code = -1;
    const std::string out = run_on_pty(t, {}, {{continuar, "x"}}, &code);
    EXPECT_EQ(code, 0);
    expect_recorded("pty_install", out);
  }
  {
    Scratch t;
    t.write("work/DICCIO.DTC", "");
    int code = -1;
    const std::string out = run_on_pty(t, {"DIC_TEST_REFUSE_LOCKS=1"},
                                       {{"cargado", "\x1b[A"}, {"encontrado", "b"}}, &code);
    EXPECT_EQ(code, 1);
    expect_recorded("pty_share_not_found", out);
  }
}

TEST(CrovinScreenBytes, IntoAFile) {
  const struct {
    const char* name;
    const char* keys;
    std::vector<std::string> environment;
    bool installed;
  } cases[] = {
      {"file_install", "x", {}, false},
      {"file_install_no_colour", "x", {"NO_COLOR=1"}, false},
      {"file_share_not_found", "", {"DIC_TEST_REFUSE_LOCKS=1"}, true},
  };
  for (const auto& c : cases) {
    Scratch t;
    if (c.installed) t.write("work/DICCIO.DTC", "");
    crovin_test::Result r = t.run(c.keys, c.environment, false);
    EXPECT_EQ(r.exit_code, c.installed ? 1 : 0) << c.name;
    expect_recorded(c.name, r.out);
  }
}

}  // namespace
