// The installer's progress bar: one short line redrawn in place, only when
// the shown percentage changes, so that a long installation costs a hundred
// writes to the terminal, not one per entry.
//
// It is redrawn by stepping back over it with backspaces, never with a
// carriage return, and it is narrower than the launcher's warning box seen
// from the cursor where the launcher starts the installer (column 21): so
// it stays inside the box, wherever the line begins.
//
// Into a file or a pipe, where no one watches it grow and backspaces would
// only clutter a log, nothing is written until the end: then one line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class ProgressBar {
 public:
  // `label` is shown before the bar; `total` is the count that means 100 %.
  ProgressBar(std::FILE* out, std::string label, size_t total);

  // Shows `done` of `total` (redraws only on a new percentage).
  void update(size_t done);

  // Ends the line. A non-empty `text` is shown in place of the bar (cut or
  // padded to its width on a terminal); an empty one leaves the bar as it
  // stands.
  void end_line(const std::string& text = "");

 private:
  void draw(size_t done);
  std::string bar_line() const;
  void overwrite(const std::string& line);

  std::FILE* out_;
  std::string label_;
  size_t total_;
  bool terminal_;
  int shown_ = -1;
  size_t drawn_width_ = 0;  // columns of the line on the terminal
  bool ended_ = false;
};
