/*
 * Drives tmux through shell commands whose printed output is the only thing read back. The
 * constructor writes a config file and starts a server on its own socket. Later calls reach that
 * server by the same socket name, and the destructor stops it before removing the file. Both waits
 * poll every 50 ms.
 */
#include "tests/launcher/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

std::string quoted(const std::string& s) {
  std::string q = "'";
  // A single quote can't stand inside single quotes, so it closes them, adds an escaped one and
  // reopens: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string run_capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace

TmuxPane::TmuxPane(const std::string& command) {
  // With the process id, the counter keeps socket names apart between panes of one process and
  // between test processes running together.
  static std::atomic<int> counter{0};
  socket_ = "dic-launcher-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  config_ = (std::filesystem::temp_directory_path() / (socket_ + ".conf")).string();
  // The temporary stream is closed at the end of this statement, so the settings are on disk
  // before tmux reads them.
  std::ofstream(config_) << "set -g remain-on-exit on\nset -g status off\nset -g default-terminal screen\n";
  tmux("new-session -d -x 80 -y 25 -s main " + quoted(command));
}

TmuxPane::~TmuxPane() {
  tmux("kill-server");
  std::filesystem::remove(config_);
}

std::string TmuxPane::tmux(const std::string& arguments) const {
  return run_capture("tmux -L " + socket_ + " -f " + quoted(config_) + " " + arguments + " 2>/dev/null");
}

std::string TmuxPane::screen(bool escapes) const {
  return tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t main");
}

// The keys are not quoted, so the shell splits them at blanks: "Escape Enter" sends two keys.
void TmuxPane::send_keys(const std::string& keys) const { tmux("send-keys -t main " + keys); }

bool TmuxPane::wait_for(const std::function<bool(const std::string&)>& seen, double timeout_seconds) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  for (;;) {
    if (seen(screen())) return true;
    // Tested after the look at the screen, so even a zero timeout looks once.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxPane::wait_for_text(const std::string& text, double timeout_seconds) const {
  return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout_seconds);
}

int TmuxPane::wait_for_exit(double timeout_seconds) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  for (;;) {
    std::string state = tmux("display -p -t main '#{pane_dead} #{pane_dead_status}'");
    if (state.rfind("1 ", 0) == 0) {
      // "1 3\n" has its line end at 3, so one character is taken, "3"; "1 \n" gives an empty
      // status.
      std::string status = state.substr(2, state.find_first_of("\n") - 2);
      return status.empty() ? -2 : std::atoi(status.c_str());
    }
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
