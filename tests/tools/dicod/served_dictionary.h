// Helpers of the tests of dic serve: a dictionary directory made with
// dicmd import, dic serve started on a free port of 127.0.0.1 (and always
// stopped, with the dicod processes it started), the Debian dict client run
// against it, and a raw connection for what no client sends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace served_test {

namespace fs = std::filesystem;

// Whether dicod, its module and the dict client are there; else why not.
bool can_serve(std::string* why);

// A fresh directory holding a dictionary of these pairs (castilian TAB
// asturian lines, stored in both directions), removed with everything in it
// when the object goes.
class Home {
 public:
  explicit Home(const std::string& pairs);
  ~Home();
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
  const fs::path& path() const { return path_; }
  bool made() const { return made_; }
  std::string import_output;

 private:
  fs::path path_;
  bool made_ = false;
};

// dicmd on that directory; its exit status and what it said.
struct Outcome {
  int status = -1;
  std::string out;
};
Outcome dicmd(const fs::path& home, const std::string& args);

// ./dic serve --port P --listen 127.0.0.1 with these further options, in a
// process group of its own; ready() once it answers.  The destructor (or
// stop()) ends it and every process of its group and waits for them.
class Server {
 public:
  Server(const fs::path& home, const std::vector<std::string>& options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  bool ready() const { return ready_; }
  int port() const { return port_; }
  // What dic serve and dicod said.
  std::string log() const;
  // Stops it; the exit status of dic serve (-1 when it had to be killed),
  // or the one it ended with before it was ready.
  int stop();
  // A signal to dic serve alone (SIGTERM, as a script sends it) or to its
  // whole process group (SIGINT, as Ctrl-C in its terminal): whether it
  // ended within seconds (*status its exit status, *took how long it
  // took), and then whether every process it started (its process group:
  // dicod and its connections) ended within as many seconds more.  The
  // test process takes their orphans (a child subreaper), to tell an ended
  // one from a live one.
  bool terminate(int signal, bool whole_group, int seconds, int* status, double* took, bool* none_left);

 private:
  pid_t pid_ = -1;
  int ended_status_ = -1;
  int port_ = 0;
  bool ready_ = false;
  std::string log_name_;
};

// ./dic serve --inetd with these bytes on its standard input: its exit
// status, and what it wrote (the replies, and its diagnostics).
Outcome serve_inetd(const fs::path& home, const std::string& input);

// dic serve with these options and DIC_DICOD naming the program to run as
// dicod (a stub): its exit status and what it said.
Outcome serve_with(const fs::path& home, const fs::path& dicod, const std::vector<std::string>& options);

// dict -h 127.0.0.1 -p PORT with these arguments: exit status, and standard
// output and error together.
Outcome dict(int port, const std::string& args);

// One connection to the server, read line by line.
class Connection {
 public:
  // From 127.0.0.1, or from another address of the loopback (the whole of
  // 127.0.0.0/8 is this machine's).
  explicit Connection(int port, const std::string& from = "");
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool connected() const { return fd_ >= 0; }
  // The banner line (220 ...), or "" when none came.
  const std::string& banner() const { return banner_; }
  // Sends bytes as they are; false once the server no longer takes them.
  bool send(const std::string& bytes);
  // The whole reply to a command: every line up to and with the final
  // status line (text blocks included), "" when the connection closed
  // first (what came before is in *partial).
  std::string reply(std::string* partial = nullptr);
  // True once the server has closed the connection (reading gives its
  // end), waiting at most seconds.
  bool closed_within(int seconds);
  // One line of the server's, up to its CR LF; false when none came within
  // the time or the connection closed.
  bool read_line(std::string* out, int timeout_ms) { return line(out, timeout_ms); }

 private:
  bool line(std::string* out, int timeout_ms);
  int fd_ = -1;
  std::string buffer_;
  std::string banner_;
};

// A socket of 127.0.0.1 connecting to port without waiting (from the
// address from when given), -1 when there is none.
int connect_without_waiting(int port, const std::string& from = "");

// The status code of the last line of a reply, 0 when there is none.
int final_code(const std::string& reply);

}  // namespace served_test
