// dicmd export: the tab-separated text, and the dictd and StarDict
// dictionaries read by the real programs: a dictd server of the test's own on
// a free local port queried with the dict client, and the sdcv reader.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "dicmd_fixture.h"

using namespace dicmd_test;

namespace {

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command line, its standard output (and error) in *out.
int shell(const std::string& command, std::string* out) {
  char name[] = "/tmp/dicmd-shell-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  const int status = std::system((command + " >'" + name + "' 2>&1").c_str());
  *out = read_file(name);
  unlink(name);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_dictionary(home.path(), {
                                      entry('I', "CASA", "CASA"),
                                      entry('E', "CASA", "HOGAR"),
                                      entry('E', "CASA", "CASA"),
                                      entry('E', "CAMIóN", "CAMIóN"),
                                      entry('E', "NIñO", "NEñU"),
                                      entry('I', "HOGAR", "CASA"),
                                      entry('E', "ABRIR", "ABRIR LA PUERTA"),
                                  });
  }
  ScratchDir home;
  ScratchDir out;
};

TEST_F(ExportTest, TsvListsEveryEntryInIndexOrder) {
  const std::string expected =
      "spa-ast\tABRIR\tABRIR LA PUERTA\n"
      "spa-ast\tCAMIóN\tCAMIóN\n"
      "spa-ast\tCASA\tCASA\n"
      "spa-ast\tCASA\tHOGAR\n"
      "spa-ast\tNIñO\tNEñU\n"
      "ast-spa\tCASA\tCASA\n"
      "ast-spa\tHOGAR\tCASA\n";
  const Outcome r = dicmd(home.path(), {"export"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  const Outcome to = dicmd(home.path(), {"export", "--format=tsv", "--to", out.file("sub")});
  EXPECT_EQ(to.status, 0) << to.err;
  EXPECT_EQ(to.out, "");
  EXPECT_EQ(read_file(out.file("sub/dic.tsv")), expected);
}

TEST_F(ExportTest, BadRequestsAreUsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"export", "--format", "csv"}, {"export", "--format", "dictd"}, {"export", "extra"}}) {
    const Outcome r = dicmd(home.path(), args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
  }
}

// A dictd of the test's own: a private configuration naming the exported
// databases, a free port on 127.0.0.1, stopped at the end.
class DictdServer {
 public:
  DictdServer(const std::string& dir) {
    port_ = free_port();
    const std::string conf = dir + "/dictd.conf";
    std::ofstream(conf) << "global { listen_to 127.0.0.1 port " << port_
                        << " }\naccess { allow 127.0.0.1 }\n"
                           "database spa-ast { data \""
                        << dir << "/spa-ast.dict.dz\" index \"" << dir
                        << "/spa-ast.index\" }\n"
                           "database ast-spa { data \""
                        << dir << "/ast-spa.dict.dz\" index \"" << dir << "/ast-spa.index\" }\n";
    pid_ = fork();
    if (pid_ == 0) {
      freopen((dir + "/dictd.out").c_str(), "w", stderr);
      execlp("dictd", "dictd", "-c", conf.c_str(), "-d", "nodetach", "--locale", "C.UTF-8", "-f",
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~DictdServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Waits (at most 10 s) until the server takes connections.
  bool ready() const {
    for (int i = 0; i < 200; ++i) {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = address(port_);
      const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(s);
      if (ok) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int port() const { return port_; }

 private:
  static sockaddr_in address(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = address(0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
  }
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(ExportTest, DictdServesTheDatabasesAsTheyAre) {
  if (!installed("dictd") || !installed("dict") || !installed("dictzip"))
    GTEST_SKIP() << "dictd, dict and dictzip are not installed";
  const Outcome r = dicmd(home.path(), {"export", "--format", "dictd", "--to", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  DictdServer server(out.path().string());
  ASSERT_TRUE(server.ready()) << read_file(out.file("dictd.out"));
  const std::string dict = "dict -h 127.0.0.1 -p " + std::to_string(server.port());
  struct Query {
    std::string args;
    std::vector<std::string> holds;
  };
  const Query queries[] = {
      {"-d spa-ast casa", {"CASA\n", "   CASA\n", "   HOGAR\n"}},
      {"-d ast-spa casa", {"CASA\n", "   CASA\n"}},
      {"-d ast-spa hogar", {"HOGAR\n", "   CASA\n"}},
      {"-d spa-ast CASA", {"   HOGAR\n"}},
      {"-d spa-ast camión", {"   CAMIóN\n"}},
      {"-d spa-ast niño", {"   NEñU\n"}},
      {"-D", {"spa-ast", "ast-spa"}},
  };
  for (const Query& q : queries) {
    std::string text;
    EXPECT_EQ(shell(dict + " " + q.args, &text), 0) << q.args << "\n" << text;
    for (const std::string& h : q.holds) EXPECT_NE(text.find(h), std::string::npos) << q.args << "\n" << text;
  }
  std::string text;
  EXPECT_NE(shell(dict + " -d spa-ast hogar", &text), 0) << text;
}

TEST_F(ExportTest, SdcvReadsTheStarDictDictionaries) {
  if (!installed("sdcv")) GTEST_SKIP() << "sdcv is not installed";
  const Outcome r = dicmd(home.path(), {"export", "--format", "stardict", "--to", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // sdcv keeps a cache of its own under the home directory: the test's.
  const std::string sdcv = "HOME='" + out.path().string() + "' XDG_CACHE_HOME='" + out.path().string() +
                           "/cache' sdcv --data-dir '" + out.path().string() + "' -x -n -e ";
  struct Query {
    std::string args;
    std::vector<std::string> holds;
    std::vector<std::string> lacks;
  };
  const Query queries[] = {
      {"-u 'Castilian-Asturian (dic)' casa", {"CASA\nHOGAR"}, {"Asturian-Castilian"}},
      {"-u 'Asturian-Castilian (dic)' hogar", {"-->hogar", "CASA"}, {}},
      {"camión", {"CAMIóN"}, {}},
      {"-u 'Castilian-Asturian (dic)' niño", {"NEñU"}, {}},
  };
  for (const Query& q : queries) {
    std::string text;
    EXPECT_EQ(shell(sdcv + q.args, &text), 0) << q.args << "\n" << text;
    for (const std::string& h : q.holds) EXPECT_NE(text.find(h), std::string::npos) << q.args << "\n" << text;
    for (const std::string& l : q.lacks) EXPECT_EQ(text.find(l), std::string::npos) << q.args << "\n" << text;
  }
  std::string list;
  shell(sdcv + "-l", &list);
  EXPECT_NE(list.find("Castilian-Asturian (dic)    4"), std::string::npos) << list;
  EXPECT_NE(list.find("Asturian-Castilian (dic)    2"), std::string::npos) << list;
}

}  // namespace
