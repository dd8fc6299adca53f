// A fuzz input read from the front as a little program: single bytes,
// little-endian integers and byte strings. Once the input is used up every
// read gives zeros, so that any input runs to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

  bool empty() const { return at_ == end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

  std::uint8_t byte() { return at_ == end_ ? 0 : *at_++; }
  std::uint16_t u16() {
    std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }

  // Up to n bytes; fewer when the input ends first.
  std::string bytes(std::size_t n) {
    if (n > left()) n = left();
    std::string s(reinterpret_cast<const char*>(at_), n);
    at_ += n;
    return s;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};
