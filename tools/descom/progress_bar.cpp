// The installer's progress bar.
#include "tools/descom/progress_bar.h"

namespace {
constexpr int kBarWidth = 40;
}

ProgressBar::ProgressBar(std::FILE* out, std::string label, size_t total)
    : out_(out), label_(std::move(label)), total_(total) {}

void ProgressBar::update(size_t done) {
  const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
  if (percent != shown_) draw(done);
}

void ProgressBar::finish() {
  draw(total_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void ProgressBar::draw(size_t done) {
  shown_ = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
  const int filled = shown_ * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  std::fprintf(out_, "\r%s [%s] %3d%%  %zu/%zu", label_.c_str(), bar.c_str(), shown_, done, total_);
  std::fflush(out_);
}
