// A journal written by hand, whole by its check sums, as another user of a
// shared directory could put one there: it names one file, whose undoing
// would write "EVIL!" at its start and cut it to five bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/journal_format.h"

inline std::string crafted_journal(const std::string& name) {
  std::vector<std::uint8_t> out(kJournalMagic, kJournalMagic + sizeof kJournalMagic);
  const auto put = [&out](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(0, 8);  // the total, filled in below
  put(1, 4);  // one file
  put(name.size(), 2);
  out.insert(out.end(), name.begin(), name.end());
  put(5, 8);    // its old length
  put(999, 8);  // its new length: the change did not reach the file
  put(1, 4);    // one record
  put(0, 4);
  put(0, 8);
  put(5, 4);
  for (const char c : std::string("EVIL!")) out.push_back(static_cast<std::uint8_t>(c));
  put(0, 4);
  put(journal_check_sum(out.data(), 0), 8);
  const std::uint64_t total = out.size() + 8;
  for (int i = 0; i < 8; ++i) out[kJournalTotalAt + i] = static_cast<std::uint8_t>(total >> (8 * i));
  put(journal_check_sum(out.data(), out.size()), 8);
  return std::string(out.begin(), out.end());
}
