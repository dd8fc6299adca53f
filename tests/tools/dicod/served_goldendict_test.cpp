// dic serve with the real GoldenDict (Debian's), under Xvfb: set up with a
// DICT server row as the README says (Enabled, dict://, the database
// spa-ast, the strategies prefix,near), it looks up an inflected form given
// on its command line, and suggests the headword of a slip typed into its
// search line.  What it asked and got is read from dic serve --verbose;
// screenshots of both are left in the build directory for a person to see
// (goldendict-form.png, goldendict-slip.png).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/tools/dicod/served_dictionary.h"

using namespace served_test;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path kBin = DIC_BIN_DIR;

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A program of the test's in a process group of its own, ended with its
// group when the object goes.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  ~Process() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until && ::waitpid(pid_, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Xvfb on a display number it picks itself (-displayfd).
class Display {
 public:
  Display() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until && number.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char c[16];
      const ssize_t n = ::read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~Display() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Waits until the server's log holds part; false at the deadline.
bool log_shows(const Server& server, const std::string& part, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    if (server.log().find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

int run(const std::string& display, const std::string& command) {
  return std::system(("DISPLAY=" + display + " " + command + " >/dev/null 2>&1").c_str());
}

TEST(ServedGoldenDict, LooksUpAFormAndSuggestsTheHeadwordOfASlip) {
  std::string why;
  if (!can_serve(&why)) GTEST_SKIP() << why;
  for (const char* program : {"goldendict", "Xvfb", "xdotool", "import"})
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed (tools/packages.txt)";
  Home home("casa\tcasa\ncasa\tllar\ncantar\tcantar\nperro\tperru\n");
  ASSERT_TRUE(home.made()) << home.import_output;
  Server server(home.path(), {"--verbose"});
  ASSERT_TRUE(server.ready()) << server.log();
  Display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

  // GoldenDict's own directories, with the one source of the README: no
  // dictionary files of its own (it would find the system's dictd ones).
  const fs::path user = home.path() / "user";
  fs::create_directories(user / ".config/goldendict");
  fs::create_directories(user / "run");
  fs::permissions(user / "run", fs::perms::owner_all);
  fs::create_directories(user / "tmp");
  std::ofstream(user / ".config/goldendict/config")
      << "<config>\n"
         " <paths/>\n"
         " <dictservers>\n"
         "  <server name=\"dic\" url=\"dict://127.0.0.1:"
      << server.port()
      << "\" enabled=\"1\" databases=\"spa-ast\" strategies=\"prefix,near\" icon=\"\""
         " id=\"d1c5e12e000000000000000000000001\"/>\n"
         " </dictservers>\n"
         "</config>\n";
  const std::vector<std::string> env = {"HOME=" + user.string(), "DISPLAY=" + display.name(),
                                        "XDG_RUNTIME_DIR=" + (user / "run").string(), "QT_QPA_PLATFORM=xcb",
                                        // GoldenDict runs once for each user: a second one started
                                        // hands its word to the first, found through a socket in the
                                        // temporary directory, and ends.  This one has its own, so
                                        // that it is not taken for another's (another test's run).
                                        "TMPDIR=" + (user / "tmp").string()};
  const fs::path shots = kBin.parent_path();

  Process goldendict({"goldendict", "cantábamos"}, env);
  ASSERT_TRUE(goldendict.started());
  // It asks for the form and gets CANTAR's definition, with the reading.
  EXPECT_TRUE(log_shows(server, "Client info: GoldenDict", 90)) << server.log();
  EXPECT_TRUE(log_shows(server, "DEFINE spa-ast cantábamos: 1 definition", 60)) << server.log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run(display.name(), "import -window root " + (shots / "goldendict-form.png").string());

  // A slip typed into the search line: its near strategy finds PERRO for
  // the list under the line.
  run(display.name(), "xdotool mousemove 170 41 click 1 sleep 0.3 key ctrl+a sleep 0.2 type --delay 150 perrro");
  EXPECT_TRUE(log_shows(server, "MATCH spa-ast near perrro: 1 match", 60)) << server.log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run(display.name(), "import -window root " + (shots / "goldendict-slip.png").string());
  std::printf("screenshots: %s, %s\n", (shots / "goldendict-form.png").c_str(), (shots / "goldendict-slip.png").c_str());
  EXPECT_EQ(server.stop(), 0) << server.log();
}

}  // namespace
