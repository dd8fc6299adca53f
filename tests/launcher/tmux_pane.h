// One program in an 80 x 25 tmux pane of a private tmux server: keys sent
// by name, the screen read back as text, the pane kept after the program
// ends so that its exit status can be read.
#pragma once

#include <functional>
#include <string>

class TmuxPane {
 public:
  // Starts command (run by /bin/sh) in a fresh server of its own.
  explicit TmuxPane(const std::string& command);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The visible screen, one line per row, trailing blanks cut; with
  // escapes, tmux's attribute sequences are kept.
  std::string screen(bool escapes = false) const;

  // tmux key names ("Escape", "Enter") or literal text.
  void send_keys(const std::string& keys) const;

  // Polls the screen until seen(screen) holds or about timeout_seconds pass.
  // Result: whether it held.
  bool wait_for(const std::function<bool(const std::string&)>& seen, double timeout_seconds = 30) const;
  bool wait_for_text(const std::string& text, double timeout_seconds = 30) const;

  // Waits for the program to end. Result: its exit status; -2 when it
  // ended without one (a signal); -1 when it still runs after the timeout.
  int wait_for_exit(double timeout_seconds = 30) const;

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
  std::string config_;
};
