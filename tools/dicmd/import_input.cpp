// An import's file, block by block.
#include "tools/dicmd/import_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/dicmd/import_lines.h"

ImportInput::ImportInput(const std::string& path, const std::string& shown) : path_(path), shown_(shown) {
  in_ = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in_ == nullptr) error_ = "cannot open " + path + ": " + std::strerror(errno);
}

ImportInput::~ImportInput() {
  if (in_ != nullptr && in_ != stdin) std::fclose(in_);
}

// Appends what the next read gives to pending_; false at the end of the
// input or on a failed read.
bool ImportInput::fill() {
  char buffer[1 << 16];
  const size_t n = std::fread(buffer, 1, sizeof buffer, in_);
  if (n == 0) {
    if (std::ferror(in_) != 0) error_ = "reading " + path_ + " failed: " + std::strerror(errno);
    at_end_ = true;
    return false;
  }
  pending_.append(buffer, n);
  if (at_start_) {
    // Decided once the first bytes are either the mark or not its start.
    const size_t k = std::min(pending_.size(), kByteOrderMark.size());
    if (pending_.compare(0, k, kByteOrderMark.substr(0, k)) != 0) {
      at_start_ = false;
    } else if (k == kByteOrderMark.size()) {
      pending_.erase(0, k);
      at_start_ = false;
    }
  }
  return true;
}

bool ImportInput::next(std::string* block, size_t* first_line) {
  block->clear();
  *first_line = next_line_;
  if (in_ == nullptr || !error_.empty()) return false;
  size_t lines = 0;
  for (;;) {
    // The whole lines that pending_ holds, as many as the block takes.
    size_t taken = 0;
    while (!at_start_ && lines < kBlockLines && block->size() + taken < kBlockBytes) {
      const auto* end =
          static_cast<const char*>(std::memchr(pending_.data() + taken, '\n', pending_.size() - taken));
      if (end == nullptr) break;
      const size_t length = static_cast<size_t>(end - pending_.data()) - taken;
      if (length > kLongestLine) break;  // told below
      taken += length + 1;
      ++lines;
    }
    block->append(pending_, 0, taken);
    pending_.erase(0, taken);
    next_line_ = *first_line + lines;
    if (lines == kBlockLines || block->size() >= kBlockBytes) return true;
    // What is left is the start of a line: too long already, or wanting
    // more of the input.
    const void* end = std::memchr(pending_.data(), '\n', pending_.size());
    const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - pending_.data())
                                         : pending_.size();
    if (length > kLongestLine) {
      if (!block->empty()) return true;  // the lines before it first
      too_long_ = true;
      error_ = shown_ + " line " + std::to_string(next_line_) + " is longer than " + std::to_string(kLongestLine) +
               " bytes; nothing stored";
      return false;
    }
    if (at_end_ || !fill()) {
      if (!error_.empty()) return false;
      // A last line without its line end.
      if (!pending_.empty()) {
        block->append(pending_);
        pending_.clear();
        ++next_line_;
      }
      return !block->empty();
    }
  }
}
