// The served dictionary's test helpers.
#include "tests/tools/dicod/served_dictionary.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace served_test {

namespace {

// Both paths are fixed when the tests are compiled. The parent of kBin is taken as the build
// directory: can_serve looks for the module under it, and the server gets it as DIC_BUILD_DIR.
const fs::path kBin = DIC_BIN_DIR;
const fs::path kSource = DIC_SOURCE_DIR;

using Clock = std::chrono::steady_clock;

// Within single quotes the shell expands nothing, so only a quote itself needs care: it closes the
// string, adds an escaped quote and opens it again. For example it's becomes 'it'\''s', and an
// empty string becomes '', still one argument.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The added redirection belongs to the last command of the string, so in a list such as "cd / &&
// x" it is x whose errors are captured. The status stays -1 when no shell could be started.
Outcome shell(const std::string& command) {
  Outcome r;
  if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int s = ::pclose(p);
    // An exit code exists only after a normal exit; a shell ended by a signal gives -1. A command
    // run under timeout that overruns gives 124.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  return r;
}

// A port of 127.0.0.1 that nothing listens on now.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose, and getsockname then tells which port it took. The result stays
  // 0 if either call fails.
  a.sin_port = 0;
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// A socket bound to the address from ("" for the system's choice).
int socket_from(const std::string& from) {
  // Close-on-exec keeps these sockets out of a server started later. An inherited copy would hold
  // the connection open after the test closed its own.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || from.empty()) return fd;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // inet_pton gives 0 for a malformed address and -1 for an unknown family, hence the test against
  // 1. The port left at 0 lets the system choose the source port.
  if (::inet_pton(AF_INET, from.c_str(), &a.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

int connect_to(int port, const std::string& from) {
  const int fd = socket_from(from);
  if (fd < 0) return -1;
  const sockaddr_in a = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The checks stop at the first thing missing, and *why is written only when the answer is false.
bool can_serve(std::string* why) {
  if (!fs::exists(kBin.parent_path() / "lib/dico/dic.so")) {
    *why = "the dicod module is not built (dico-dev is missing)";
    return false;
  }
  if (shell("command -v dict").status != 0) {
    *why = "the dict client is not installed";
    return false;
  }
  if (shell("command -v dicod || test -x /usr/local/lib/dic-peers/dicod/usr/bin/dicod").status != 0) {
    *why = "dicod is not there (tools/install-deps unpacks it)";
    return false;
  }
  return true;
}

Home::Home(const std::string& pairs) {
  std::string pattern = (fs::temp_directory_path() / "dic-served-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // import reads it.
  std::ofstream(path_ / "pairs.tsv") << pairs;
  const Outcome r = dicmd(path_, "import --empty " + quote((path_ / "pairs.tsv").string()));
  import_output = r.out;
  made_ = r.status == 0;
}

Home::~Home() {
  // With an error_code, a file that cannot be removed does not throw out of the destructor. The
  // path is empty when no directory was made.
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

// The arguments go to the shell as they are, so the caller quotes what needs it. A relative path
// among them is taken from /, not from the test's directory.
Outcome dicmd(const fs::path& home, const std::string& args) {
  return shell("cd / && DIC_HOME=" + quote(home.string()) + " timeout 60 " + quote((kBin / "dicmd").string()) + " " +
               args);
}

// The constructor leaves one of three states: ready; ended early, with pid_ at -1 and the exit
// status kept for stop(); or neither in time, with the process still there for stop() to end.
// Parent and child both call setpgid, so the group exists whichever runs first, before anything
// signals -pid_.
Server::Server(const fs::path& home, const std::vector<std::string>& options) {
  port_ = free_port();
  char name[] = "/tmp/dic-serve-log-XXXXXX";
  const int log = ::mkstemp(name);
  // mkstemp has put the real name in place of the X's, so the copy is taken after it.
  log_name_ = name;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::setenv("DIC_HOME", home.c_str(), 1);
    ::setenv("DIC_BUILD_DIR", kBin.parent_path().c_str(), 1);
    ::setenv("DIC_NO_BUILD", "1", 1);
#ifdef DIC_TEST_PRELOAD
    // The module of the sanitizer build needs the sanitizers' run-time in
    // the server, which is not built with them.
    ::setenv("LD_PRELOAD", DIC_TEST_PRELOAD, 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
#endif
    std::vector<std::string> args = {"bash", (kSource / "dic").string(), "serve", "--port", std::to_string(port_),
                                      "--listen", "127.0.0.1"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or go before the exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("bash", argv.data());
    ::_exit(127);
  }
  ::close(log);
  ::setpgid(pid_, pid_);
  // Ready once it gives its banner; a server that ended is not.
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until) {
    int status;
    // With WNOHANG the result is 0 while the child runs and its pid once it is reaped. Then pid_
    // becomes -1, so that no later call signals a number the system may have given to another
    // process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ::kill(-pid_, SIGKILL);
      pid_ = -1;
      ended_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return;
    }
    Connection c(port_);
    // The search is held to position 0, so this asks whether the banner begins with the code; an
    // empty banner does not.
    if (c.banner().rfind("220 ", 0) == 0) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// SIGTERM goes to the leader alone, which has 20 seconds to end its own children before the whole
// group is killed. If the server ended while starting, nothing is sent and its stored status comes
// back: 2 for a refused option, say. After a first successful stop, another call does nothing and
// returns -1.
int Server::stop() {
  if (pid_ < 0) return ended_status_;
  ::kill(pid_, SIGTERM);
  int status = -1;
  const auto until = Clock::now() + std::chrono::seconds(20);
  bool ended = false;
  while (Clock::now() < until) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  // Whatever of its group is left (a connection process of dicod) goes too.
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
  // A server ended by a signal gives -1, even when it went within the time.
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// *took is set whenever there was a process to signal, *status only when true is returned. The
// subreaper setting is for the whole test process and is not undone here.
bool Server::terminate(int signal, bool whole_group, int seconds, int* status, double* took, bool* none_left) {
  *none_left = false;
  if (pid_ < 0) return false;
  (void)::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  // The group's number is needed after pid_ is cleared; they are equal because the child leads its
  // own group.
  const pid_t group = pid_;
  const auto start = Clock::now();
  ::kill(whole_group ? -pid_ : pid_, signal);
  bool ended = false;
  int s = 0;
  while (Clock::now() < start + std::chrono::seconds(seconds)) {
    if (::waitpid(pid_, &s, WNOHANG) == pid_) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *took = std::chrono::duration<double>(Clock::now() - start).count();
  // pid_ is kept here, so stop() or the destructor can still end the server.
  if (!ended) return false;
  pid_ = -1;
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  // Its orphans are the test's now: reaped as they end.
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    // An ended process that nobody has reaped still counts as a member of its group, so the check
    // below would find the group alive without this loop.
    while (::waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    // Signal 0 delivers nothing and only asks whether the group has a member; ESRCH means that
    // none is left.
    if (::kill(-group, 0) != 0 && errno == ESRCH) {
      *none_left = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-group, SIGKILL);
  while (::waitpid(-group, nullptr, WNOHANG) > 0) {
  }
  return true;
}

Server::~Server() {
  // This returns at once if the server was already stopped. The log is removed only afterwards.
  stop();
  std::remove(log_name_.c_str());
}

std::string Server::log() const {
  // The file is opened afresh by name at each call, so a test can follow the log while the server
  // still writes to it.
  std::ifstream in(log_name_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The input goes through a file rather than the command line, so CR LF, quotes and other bytes
// arrive unchanged, and the server meets the end of its input after them.
Outcome serve_inetd(const fs::path& home, const std::string& input) {
  char name[] = "/tmp/dic-serve-in-XXXXXX";
  const int fd = ::mkstemp(name);
  (void)!::write(fd, input.data(), input.size());
  ::close(fd);
  std::string env = "DIC_HOME=" + quote(home.string()) + " DIC_BUILD_DIR=" + quote(kBin.parent_path().string()) +
                    " DIC_NO_BUILD=1";
#ifdef DIC_TEST_PRELOAD
  env += " LD_PRELOAD=" + quote(DIC_TEST_PRELOAD) + " ASAN_OPTIONS=detect_leaks=0";
#endif
  const Outcome r = shell("env " + env + " timeout 60 bash " + quote((kSource / "dic").string()) + " serve --inetd < " +
                          quote(name));
  std::remove(name);
  return r;
}

Outcome serve_with(const fs::path& home, const fs::path& dicod, const std::vector<std::string>& options) {
  std::string command = "DIC_HOME=" + quote(home.string()) + " DIC_BUILD_DIR=" + quote(kBin.parent_path().string()) +
                        " DIC_NO_BUILD=1 DIC_DICOD=" + quote(dicod.string()) + " timeout 60 bash " +
                        quote((kSource / "dic").string()) + " serve";
  // Each option is quoted by itself and stays one argument even with spaces in it, unlike the
  // argument strings of dicmd and dict.
  for (const std::string& o : options) command += " " + quote(o);
  return shell(command + " </dev/null");
}

int connect_without_waiting(int port, const std::string& from) {
  const int fd = socket_from(from);
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const sockaddr_in a = loopback(port);
  // A non-blocking connect normally fails with EINPROGRESS while the handshake goes on, which
  // counts as success here. The descriptor may therefore not be connected yet; the caller closes
  // it.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Outcome dict(int port, const std::string& args) {
  return shell("timeout 60 dict -h 127.0.0.1 -p " + std::to_string(port) + " " + args);
}

Connection::Connection(int port, const std::string& from) {
  fd_ = connect_to(port, from);
  if (fd_ < 0) return;
  // A connection beyond the server's limit waits in its queue for a turn.
  if (!line(&banner_, 60000)) banner_.clear();
}

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

bool Connection::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may take only part of a long command, so the rest is sent in further turns.
    // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that would end
    // the test.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Bytes past the line's end stay in buffer_ for the next call: after receiving "250 ok\r\n151 x"
// it gives "250 ok" and keeps "151 x". The time limit covers the whole line, not each read.
bool Connection::line(std::string* out, int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const size_t end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      *out = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // A negative timeout would make poll wait without end.
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// For a DEFINE with one definition, 150 is passed over, 151 opens a text that runs to its dot, and
// 250 ends the reply. Lines are joined with "\n" instead of CR LF, and the 30 seconds are for each
// line.
std::string Connection::reply(std::string* partial) {
  std::string all, l;
  bool text = false;
  while (line(&l, 30000)) {
    all += l + "\n";
    if (text) {
      // Within a text no line is read as a status, so a definition that begins with digits cannot
      // end the reply early.
      if (l == ".") text = false;
      continue;
    }
    const int code = l.size() >= 3 ? std::atoi(l.substr(0, 3).c_str()) : 0;
    // These codes are followed by text up to a line holding a dot.
    if ((code >= 110 && code <= 114) || code == 151 || code == 152) {
      text = true;
      continue;
    }
    if (code == 150) continue;
    return all;
  }
  if (partial != nullptr) *partial = all;
  return "";
}

// Whatever arrives meanwhile is read and thrown away, so replies still wanted must be read first.
// A reset counts as closed, like an orderly end.
bool Connection::closed_within(int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return true;
    }
  }
  return false;
}

int final_code(const std::string& reply) {
  if (reply.empty()) return 0;
  // The final newline is dropped first, or the search for the last line would stop at it and find
  // nothing after. "150 x\n250 ok\n" gives 250.
  std::string last = reply.substr(0, reply.size() - 1);
  const size_t nl = last.rfind('\n');
  if (nl != std::string::npos) last = last.substr(nl + 1);
  return last.size() >= 3 ? std::atoi(last.substr(0, 3).c_str()) : 0;
}

}  // namespace served_test
