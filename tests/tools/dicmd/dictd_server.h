// A dictd server of a test's own for exported databases: a private
// configuration, a free port on 127.0.0.1, stopped at the end.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace dicmd_test {

// Writes a dictd configuration into the given folder, forks a child that runs dictd on it, and
// stops that child on destruction. The constructor returns right after the fork, so ready() has to
// return true before a client uses port(). The database files must already be in the folder by
// then.
class DictdServer {
 public:
  // Serves the databases named (their .dict.dz and .index in dir).
  DictdServer(const std::string& dir, const std::vector<std::string>& databases = {"spa-ast", "ast-spa"}) {
    port_ = free_port();
    const std::string conf = dir + "/dictd.conf";
    std::ofstream config(conf);
    config << "global { listen_to 127.0.0.1 port " << port_ << " }\naccess { allow 127.0.0.1 }\n";
    for (const std::string& db : databases)
      config << "database " << db << " { data \"" << dir << "/" << db << ".dict.dz\" index \"" << dir << "/" << db
             << ".index\" }\n";
    // Flushes the configuration before the fork, since dictd opens it by name.
    config.close();
    pid_ = fork();
    if (pid_ == 0) {
      freopen((dir + "/dictd.out").c_str(), "w", stderr);
      execlp("dictd", "dictd", "-c", conf.c_str(), "-d", "nodetach", "--locale", "C.UTF-8", "-f",
             static_cast<char*>(nullptr));
      // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
      // the test process.
      _exit(127);
    }
  }
  ~DictdServer() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 100 polls of 50 ms give SIGTERM about 5 s before SIGKILL.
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
      // A dictd that has already exited ends the wait early.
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
    // Binding port 0 lets the kernel pick an unused port, which getsockname reads back.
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

}  // namespace dicmd_test
