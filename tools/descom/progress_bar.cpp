// The installer's progress bar.
#include "tools/descom/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace {
// "Instalando el diccionario [################] 100%" is 49 columns: the
// launcher's box leaves 51 from its cursor to its frame.
constexpr int kBarWidth = 16;
}  // namespace

// Whether the stream is a terminal is settled once, here, and decides how update and end_line
// write for the bar's whole life. Nothing is drawn yet: shown_ starts at -1, so the first update
// draws even at 0 %.
ProgressBar::ProgressBar(std::FILE* out, std::string label, size_t total)
    : out_(out), label_(std::move(label)), total_(total), terminal_(::isatty(::fileno(out)) == 1) {}

void ProgressBar::update(size_t done) {
  // Rounded down, so 100 % shows only once done reaches total: 199 of 200 gives 99. An empty total
  // counts as complete, which also avoids a division by zero.
  const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
  if (percent != shown_) draw(done);
}

void ProgressBar::end_line(const std::string& text) {
  // The first call wins: a later one, even with another text, writes nothing, so failure paths may
  // end the line without asking whether it was ended before.
  if (ended_) return;
  ended_ = true;
  if (!terminal_) {
    // Off a terminal this is the only output; draw has kept shown_ up to date, so the bar written
    // here carries the last percentage reached.
    std::fputs((text.empty() ? bar_line() : text).c_str(), out_);
  } else if (!text.empty()) {
    // The text takes exactly the columns of the bar it replaces: a bar of 49 and a text of 37
    // leave 12 blanks of padding, and a longer text is cut at 49. With no bar drawn yet the text
    // keeps its own length.
    const size_t width = drawn_width_ > 0 ? drawn_width_ : text.size();
    std::string line = text.substr(0, width);
    line.append(width - line.size(), ' ');
    overwrite(line);
  }
  std::fputc('\n', out_);
  std::fflush(out_);
}

void ProgressBar::draw(size_t done) {
  // Recorded even when nothing is drawn, because update compares against it and bar_line reads it.
  shown_ = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
  if (terminal_) overwrite(bar_line());
}

std::string ProgressBar::bar_line() const {
  // Before any update shown_ is still -1, which would print as a negative percentage.
  const int shown = std::max(shown_, 0);
  // Rounded down as well: 50 % fills 8 of the 16 cells, 99 % fills 15, and only 100 % fills them
  // all.
  const int filled = shown * kBarWidth / 100;
  std::string line = label_ + " [";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(kBarWidth - filled), '.');
  char percent[16];
  // Three columns for the number keep the line equally wide from 0 to 100 %, so each redraw covers
  // the one before it.
  std::snprintf(percent, sizeof percent, "%3d%%", shown);
  line += "] ";
  line += percent;
  return line;
}

void ProgressBar::overwrite(const std::string& line) {
  // One backspace for each byte of the last line, none on the first draw, which starts wherever
  // the cursor stands. Bytes are counted as columns, so label and text must hold one-byte
  // characters.
  std::string out(drawn_width_, '\b');
  out += line;
  // A shorter line than the last one leaves no remnant of it.
  if (line.size() < drawn_width_) {
    // The old tail is blanked, then stepped back over, so that the cursor ends right after the new
    // text, where the next call's backspaces count from.
    const size_t extra = drawn_width_ - line.size();
    out.append(extra, ' ');
    out.append(extra, '\b');
  }
  drawn_width_ = line.size();
  std::fputs(out.c_str(), out_);
  // The line has no newline, so a buffered stream could hold it back and the bar would seem to
  // stand still.
  std::fflush(out_);
}
