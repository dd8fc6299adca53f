// A one-line progress bar on a text stream: redrawn in place with a
// carriage return, only when the shown percentage changes, so that a long
// installation costs a hundred writes to the terminal, not one per entry.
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

  // Shows 100 % and ends the line.
  void finish();

 private:
  void draw(size_t done);

  std::FILE* out_;
  std::string label_;
  size_t total_;
  int shown_ = -1;
};
