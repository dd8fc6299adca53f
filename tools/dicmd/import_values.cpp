// An import's distinct values.
#include "tools/dicmd/import_values.h"

#include <functional>

namespace {

size_t hash_of(std::string_view value) { return std::hash<std::string_view>()(value); }

}  // namespace

size_t ImportValues::slot_of(std::string_view value, size_t hash) const {
  // The size is a power of two (1024, then doubled), so the mask keeps each probe inside the
  // table.
  const size_t mask = table_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask)
    if (table_[at] == kNone || text(table_[at]) == value) return at;
}

// Twice the slots, kept at most half full.
void ImportValues::grow() {
  std::vector<std::uint32_t> old(table_.empty() ? 0 : table_.size() * 2, kNone);
  // Swapped before the refill, since slot_of probes table_, which must already be the larger,
  // empty one.
  old.swap(table_);
  if (table_.empty()) table_.assign(1024, kNone);
  for (std::uint32_t n : old)
    if (n != kNone) table_[slot_of(text(n), hash_of(text(n)))] = n;
}

std::pair<std::uint32_t, bool> ImportValues::insert(std::string_view value) {
  // Runs before slot_of, as growing moves the slots: the 513th value turns 1024 slots into 2048,
  // so a probe always meets an empty one.
  if (2 * (starts_.size() + 1) > table_.size()) grow();
  const size_t at = slot_of(value, hash_of(value));
  if (table_[at] != kNone) return {table_[at], false};
  const auto n = static_cast<std::uint32_t>(starts_.size());
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  bytes_.push_back(static_cast<char>(value.size()));
  bytes_.append(value);
  table_[at] = n;
  return {n, true};
}

std::uint32_t ImportValues::find(std::string_view value) const {
  // Without slots the mask would wrap around and the probe read outside the table.
  if (table_.empty()) return kNone;
  return table_[slot_of(value, hash_of(value))];
}
