// dic serve's connections with the real dicod, on a free port of 127.0.0.1:
// a flood of idle connections from one address beside another client, a
// connection that sends nothing, the warning for an address beyond this
// machine, what the server says of its connections, and its end on SIGTERM
// with every process it started.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/tools/dicod/served_dictionary.h"

using namespace served_test;

namespace {

using Clock = std::chrono::steady_clock;

class ServedConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!can_serve(&why)) GTEST_SKIP() << why;
    home_ = std::make_unique<Home>("casa\tcasa\ncasa\tllar\ncantar\tcantar\n");
    ASSERT_TRUE(home_->made()) << home_->import_output;
  }
  std::unique_ptr<Server> serve(const std::vector<std::string>& options = {}) {
    auto s = std::make_unique<Server>(home_->path(), options);
    EXPECT_TRUE(s->ready()) << s->log();
    return s;
  }
  std::unique_ptr<Home> home_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The first line the server sent on a socket, "" when none came in time.
std::string first_line(int fd, int timeout_ms) {
  std::string got;
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.find("\r\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
    char chunk[512];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return "";
    got.append(chunk, static_cast<size_t>(n));
  }
  return got.substr(0, got.find("\r\n"));
}

// Whether the server has closed a socket (its end is there to read).
bool closed_by_server(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char chunk[512];
  return ::recv(fd, chunk, sizeof chunk, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// 200 connections from 127.0.0.1 that send nothing, all opened at once,
// and then a DEFINE from 127.0.0.2: the queue takes the burst, the one
// address holds a few of the server's connections and no more (the others
// are told so), and the other client is answered while those are still
// open.  The idle limit is long here, so that nothing is answered only
// because the idle connections ran out of time.
TEST_F(ServedConnections, AFloodOfIdleConnectionsFromOneAddressLeavesRoomForAnother) {
  auto server = serve({"--idle", "120"});
  constexpr int kFlood = 200;
  std::vector<int> flood;
  const auto opened = Clock::now();
  for (int i = 0; i < kFlood; ++i) {
    const int fd = connect_without_waiting(server->port());
    ASSERT_GE(fd, 0) << "connection " << i;
    flood.push_back(fd);
  }
  // Each connects, within the queue, without the system's retries.
  int connected = 0;
  const auto until = Clock::now() + std::chrono::seconds(60);
  std::vector<bool> done(kFlood, false);
  while (connected < kFlood && Clock::now() < until) {
    for (int i = 0; i < kFlood; ++i) {
      if (done[i]) continue;
      pollfd p{flood[i], POLLOUT, 0};
      if (::poll(&p, 1, 0) > 0) {
        done[i] = true;
        ++connected;
      }
    }
    if (connected < kFlood) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double connect_seconds = seconds_since(opened);
  EXPECT_EQ(connected, kFlood);

  const auto asked = Clock::now();
  Connection other(server->port(), "127.0.0.2");
  ASSERT_EQ(other.banner().substr(0, 4), "220 ") << server->log();
  ASSERT_TRUE(other.send("DEFINE spa-ast casa\r\n"));
  const std::string reply = other.reply();
  const double answer_seconds = seconds_since(asked);
  EXPECT_EQ(final_code(reply), 250) << reply;
  EXPECT_TRUE(has(reply, "LLAR")) << reply;
  std::printf("200 idle connections from 127.0.0.1 connected in %.3f s; a DEFINE from 127.0.0.2 answered in %.3f s\n",
              connect_seconds, answer_seconds);
  // A correctness bar, not a speed figure: without room for the other
  // client it waits for the idle connections' limit, two minutes.
  EXPECT_LT(answer_seconds, 30.0);

  // Each of the flood got the banner or a refusal; the ones served are
  // still open, so the answer came while they held their connections.
  int served = 0, refused = 0;
  for (int fd : flood) {
    const std::string line = first_line(fd, 10000);
    if (line.rfind("220 ", 0) == 0) {
      ++served;
      EXPECT_FALSE(closed_by_server(fd));
    } else if (line.rfind("420 Server temporarily unavailable: too many connections from 127.0.0.1", 0) == 0) {
      ++refused;
    } else {
      ADD_FAILURE() << "a connection of the flood got \"" << line << "\"";
    }
  }
  EXPECT_GE(served, 1);
  EXPECT_LE(served, 8) << "the default is a quarter of the 32 connections served at once";
  EXPECT_EQ(served + refused, kFlood);
  for (int fd : flood) ::close(fd);
}

// A client that connects and sends nothing is closed after a few seconds,
// by default, and one that goes on sending is not.
TEST_F(ServedConnections, AClientThatSendsNoCommandIsClosed) {
  auto server = serve();
  Connection silent(server->port());
  ASSERT_EQ(silent.banner().substr(0, 4), "220 ");
  const auto start = Clock::now();
  EXPECT_TRUE(silent.closed_within(20));
  std::printf("a silent connection was closed after %.1f s\n", seconds_since(start));
}

// SIGTERM from a script, and Ctrl-C in its terminal (SIGINT to its whole
// process group), stop it promptly, with the connections of dicod, an idle
// one among them, whose own limit is far away.
TEST_F(ServedConnections, SigtermAndCtrlCStopItAndEveryConnectionProcess) {
  struct Case {
    const char* name;
    int signal;
    bool whole_group;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM, false}, {"Ctrl-C", SIGINT, true}};
  for (const Case& c : cases) {
    auto server = serve({"--idle", "120"});
    Connection idle(server->port());
    ASSERT_EQ(idle.banner().substr(0, 4), "220 ") << c.name;
    Connection used(server->port());
    ASSERT_TRUE(used.send("DEFINE spa-ast casa\r\n"));
    ASSERT_EQ(final_code(used.reply()), 250);
    int status = -1;
    double took = 0;
    bool none_left = false;
    ASSERT_TRUE(server->terminate(c.signal, c.whole_group, 20, &status, &took, &none_left)) << c.name << server->log();
    std::printf("dic serve ended %.2f s after %s\n", took, c.name);
    EXPECT_EQ(status, 0) << c.name << "\n" << server->log();
    EXPECT_TRUE(none_left) << c.name << ": a process of dic serve is left\n" << server->log();
    EXPECT_TRUE(idle.closed_within(5)) << c.name;
    EXPECT_LT(took, 10.0) << c.name;
  }
}

// What it prints: the line at start and nothing for each connection; with
// --verbose a line for each connection, naming its address.
TEST_F(ServedConnections, TellsOfEachConnectionOnlyWhenVerbose) {
  for (const bool verbose : {false, true}) {
    auto server = serve(verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{});
    constexpr int kConnections = 5;
    for (int i = 0; i < kConnections; ++i) {
      Connection c(server->port(), "127.0.2.1");
      // A GoldenDict connection, one for each key typed.
      ASSERT_TRUE(c.send("CLIENT GoldenDict\r\nOPTION MIME\r\nDEFINE spa-ast casa\r\nQUIT\r\n"));
      c.closed_within(10);
    }
    EXPECT_EQ(server->stop(), 0);
    const std::string log = server->log();
    size_t lines = 0, of_connections = 0;
    for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) ++lines;
    for (size_t at = 0; (at = log.find("connection from 127.0.2.1", at)) != std::string::npos; ++at) ++of_connections;
    EXPECT_TRUE(has(log, "dic: serving ")) << log;
    if (verbose) {
      EXPECT_EQ(of_connections, size_t{kConnections}) << log;
      EXPECT_FALSE(has(log, "exited successfully")) << log;
    } else {
      EXPECT_EQ(lines, 1u) << log;
    }
  }
}

// An address beyond this machine's loopback gets a warning before the
// server starts; the loopback's do not.  dicod is a stub here, so that
// nothing listens beyond the loopback.
TEST_F(ServedConnections, WarnsWhenListeningBeyondThisMachine) {
  const fs::path stub = home_->path() / "dicod-stub";
  std::ofstream(stub) << "#!/bin/sh\nexit 0\n";
  fs::permissions(stub, fs::perms::owner_all);
  struct Case {
    const char* address;
    bool warned;
  };
  const Case cases[] = {
      {"0.0.0.0", true},   {"::", true},         {"192.0.2.7", true}, {"2001:db8::1", true},
      {"127.0.0.1", false}, {"127.1.2.3", false}, {"::1", false},      {"localhost", false},
  };
  for (const Case& c : cases) {
    const Outcome r = serve_with(home_->path(), stub, {"--listen", c.address, "--port", "2628"});
    EXPECT_EQ(r.status, 0) << c.address << "\n" << r.out;
    EXPECT_EQ(has(r.out, "anyone who reaches port 2628 there can read the whole dictionary"), c.warned)
        << c.address << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "dic: serving ")) << r.out;
  }
}

}  // namespace
