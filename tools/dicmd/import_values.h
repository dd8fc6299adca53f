// The distinct entry values of an import, each held once as a counted text
// (its length byte, then its bytes) in one run of memory, numbered in the
// order they were first met, and found again through a table of their
// numbers (open addressing).  The set, not the file, bounds what an import
// keeps: a file of any length holds no more distinct values than an index
// has room for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/counted_string.h"

class ImportValues {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The value's number, and whether it was new; a value is at most 255
  // bytes.
  std::pair<std::uint32_t, bool> insert(std::string_view value);
  // The value's number, or kNone.
  std::uint32_t find(std::string_view value) const;

  size_t size() const { return starts_.size(); }
  // The counted text of value n; the pointer holds until the next insert.
  ConstCountedString counted(std::uint32_t n) const {
    return reinterpret_cast<const Byte*>(bytes_.data()) + starts_[n];
  }
  std::string_view text(std::uint32_t n) const {
    return {bytes_.data() + starts_[n] + 1, static_cast<unsigned char>(bytes_[starts_[n]])};
  }

 private:
  // The slot of the table where value sits, or the empty one where it
  // would go.
  size_t slot_of(std::string_view value, size_t hash) const;
  void grow();

  std::string bytes_;                  // the counted texts, one after another
  std::vector<std::uint32_t> starts_;  // where value n begins in bytes_
  std::vector<std::uint32_t> table_;   // value numbers, kNone where empty
};
