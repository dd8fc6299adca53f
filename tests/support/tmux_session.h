// End-to-end tests in a real terminal: a program started in a detached tmux
// session, driven with send-keys and read back with capture-pane.
//
// Contract:
//   - TmuxSession::available() tells whether tmux can be run here; a test
//     that needs it starts with
//         if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
//   - The constructor starts `command` (a /bin/sh command line, run in a
//     subshell: `exec` and `exit` in it are fine) in a new
//     detached session of cols x rows (default 80 x 25, no status line, so
//     the pane is the whole window) on a tmux server of its own, with TERM
//     set to "tmux-256color" and the given variables added to the
//     environment.  The pane stays after the program ends, so that its
//     last screen can still be read.  started() is false when tmux refused
//     to start.
//   - The destructor kills that server and everything in it; nothing else
//     is touched, so tests may run in parallel.
//   - resize(cols, rows) changes the window size (the program gets SIGWINCH).
//   - send_keys() takes tmux key names ("Enter", "Escape", "F1", "S-F1",
//     "Up", "C-e", "BSpace"); send_text() types literal UTF-8 text.
//   - capture() gives the pane as text: rows joined by "\n", trailing blanks
//     of each row kept (rows are exactly cols characters wide); row(n) one
//     1-based row.
//   - bells() counts the bells the program has rung so far (as tmux saw
//     them: bells in quick succession may count once; tmux reports them a
//     moment late, so wait for the count to grow: wait_for_bell(seen)
//     polls until it is above seen, at most timeout_ms).
//   - cursor() gives the cursor's row and column (1-based); wait_for_cursor
//     polls until it stands there.
//   - wait_for(text) polls the pane until it holds text, at most timeout_ms
//     (by default kDefaultWaitMs, generous for a loaded machine and the
//     sanitizer build: only a failing test waits that long);
//     wait_exit() waits until the command has ended and gives its exit
//     status as the shell reports it ($?: 128 + the signal when a signal
//     ended it; -1 when it has not ended in time).  Bounded waits never hang a test.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TmuxSession {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  static constexpr int kDefaultWaitMs = 20000;

  static bool available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

  explicit TmuxSession(const std::string& command, const Environment& env = {}, int cols = 80,
                       int rows = 25)
      : cols_(cols) {
    static int counter = 0;
    socket_ = "dic-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    config_ = "/tmp/" + socket_ + ".conf";
    status_file_ = "/tmp/" + socket_ + ".status";
    bells_file_ = "/tmp/" + socket_ + ".bells";
    std::remove(status_file_.c_str());
    std::remove(bells_file_.c_str());
    {
      std::ofstream conf(config_);
      conf << "set -g remain-on-exit on\n"
              "set -g status off\n"
              "set -g default-terminal tmux-256color\n"
              "set -g history-limit 0\n"
              "set-hook -g alert-bell \"run-shell \\\"echo >> "
           << bells_file_ << "\\\"\"\n";
    }
    std::string cmd = "tmux -L " + socket_ + " -f " + config_ + " new-session -d -s main -x " +
                      std::to_string(cols) + " -y " + std::to_string(rows);
    for (const auto& [name, value] : env) cmd += " -e " + quote(name + "=" + value);
    // The exit status is written by the shell around the command (tmux does
    // not always know it); that shell traps SIGINT, so that Ctrl-C still
    // reaches the command with its default action and the status is written.
    // The command runs in a subshell, so that an `exec` in it is harmless.
    cmd += " " + quote("trap : INT; (\n" + command + "\n)\necho $? > " + quote(status_file_ + ".new") + " && mv " +
                       quote(status_file_ + ".new") + " " + quote(status_file_));
    started_ = std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
  }

  ~TmuxSession() {
    (void)!std::system(("tmux -L " + socket_ + " kill-server >/dev/null 2>&1").c_str());
    std::remove(config_.c_str());
    std::remove(status_file_.c_str());
    std::remove(bells_file_.c_str());
  }

  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  void send_keys(const std::vector<std::string>& keys) const {
    std::string cmd = tmux("send-keys -t main");
    for (const std::string& k : keys) cmd += " " + quote(k);
    (void)!std::system((cmd + " >/dev/null 2>&1").c_str());
  }

  // Changes the window size, as a user dragging the window would.
  void resize(int cols, int rows) {
    cols_ = cols;
    (void)!std::system((tmux("resize-window -t main -x " + std::to_string(cols) + " -y " +
                             std::to_string(rows)) +
                        " >/dev/null 2>&1")
                           .c_str());
  }

  void send_text(const std::string& text) const {
    (void)!std::system((tmux("send-keys -t main -l ") + quote(text) + " >/dev/null 2>&1").c_str());
  }

  std::string capture() const {
    std::string out = run(tmux("capture-pane -p -N -t main"));
    // Rows come back with their trailing blanks; pad short ones anyway.
    std::string padded;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      std::string row = out.substr(start, end - start);
      if (static_cast<int>(utf8_length(row)) < cols_) row.append(cols_ - utf8_length(row), ' ');
      if (!padded.empty()) padded += '\n';
      padded += row;
      start = end + 1;
    }
    return padded;
  }

  std::string row(int n) const {
    std::string all = capture();
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
      start = all.find('\n', start);
      if (start == std::string::npos) return "";
      ++start;
    }
    std::size_t end = all.find('\n', start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  int bells() const {
    std::ifstream in(bells_file_);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  bool wait_for(const std::string& text, int timeout_ms = kDefaultWaitMs) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (capture().find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::pair<int, int> cursor() const {
    const std::string out = run(tmux("display-message -p -t main '#{cursor_y} #{cursor_x}'"));
    int row = -1, col = -1;
    if (std::sscanf(out.c_str(), "%d %d", &row, &col) != 2) return {-1, -1};
    return {row + 1, col + 1};
  }

  bool wait_for_cursor(int row, int col, int timeout_ms = kDefaultWaitMs) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (cursor() == std::make_pair(row, col)) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool wait_for_bell(int seen, int timeout_ms = kDefaultWaitMs) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (bells() > seen) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  int wait_exit(int timeout_ms = kDefaultWaitMs) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      std::ifstream in(status_file_);
      std::string status;
      if (std::getline(in, status) && !in.eof()) return std::atoi(status.c_str());
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  static std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    return out + "'";
  }

  static std::size_t utf8_length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }

  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }

  static std::string run(const std::string& cmd) {
    std::string out;
    if (std::FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string socket_;
  std::string config_;
  std::string status_file_;
  std::string bells_file_;
  int cols_;
  bool started_ = false;
};
