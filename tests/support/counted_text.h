// Counted strings for tests: a value type built from text, and the text of
// a counted string, so that cases read as plain strings.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/counted_string.h"

// A counted string owned by the test (not from the scratch ring); text past
// 255 characters is cut.
class Counted {
 public:
  Counted(std::string_view text) {  // NOLINT: implicit on purpose, for tables
    std::size_t n = std::min<std::size_t>(text.size(), 255);
    buf_[0] = static_cast<Byte>(n);
    std::memcpy(buf_ + 1, text.data(), n);
  }
  Counted(const char* text) : Counted(std::string_view(text)) {}
  operator ConstCountedString() const { return buf_; }
  CountedString data() { return buf_; }

 private:
  Byte buf_[kScratchSize] = {};
};

// The characters of a counted string.
inline std::string text_of(ConstCountedString s) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}
