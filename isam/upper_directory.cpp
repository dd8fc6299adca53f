// The upper directory: for an exclusive file of four levels or more, every
// entry of level 2 (the parents of the leaves' parents) in key order over
// the whole level, each with the level-1 node that a descent takes when that
// entry is the first one not below its request. A search routes through it
// with one binary search over a small, compact array instead of visiting the
// root and each branch level above level 1, and then goes on down as any
// descent does.
//
// A descent takes, in each branch node, the child before the first entry not
// below the request, and moves on to the right neighbour when every entry is
// below it; so over the whole level the child taken is the one before the
// first entry not below the request, counting each node's first child as
// standing before its first entry. Deletion never changes a branch, so the
// directory holds until a node of level 2 or above is written, the root or
// height moves, or the file's buffers are dropped: all of these but the
// root and height move the file's upper_changes, and a directory built under
// an older count is built again when next needed. Each open file has its own
// (OpenFile::upper).
#include <cstring>
#include <vector>

#include "isam/engine.h"

namespace isam {

namespace {

constexpr int kDirectoryLevel = 2;
constexpr int kLeastHeight = 4;  // below, the directory would stand for the root alone

bool g_enabled = true;

bool current(const UpperDirectory& d, const IndexHandle* h) {
  return d.root == h->root && d.height == h->height && d.changes == h->open_file->upper_changes;
}

// Reads level 2 from its leftmost node along the next links. False when
// anything on the way is not as a sound tree has it.
bool build(IndexHandle* h, UpperDirectory& d) {
  d.entries.clear();
  d.at.clear();
  d.before.clear();
  d.last_child = -1;
  const std::uint8_t* n;
  int node = h->root;
  for (int level = h->height - 1;; --level) {
    if (node_view(h, node, &n) != kIdxOk || node_level(n) != level) return false;
    if (level == kDirectoryLevel) break;
    node = node_first_child(n);
  }
  const int limit = walk_limit(h);
  for (int hops = 0;; ++hops) {
    const int count = node_count(n);
    if (count == 0 || hops > limit) return false;
    int child = node_first_child(n);
    int off = kNodeHeaderSize;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* e = n + off;
      const int length = 1 + e[0];
      // A branch entry is its key text, NUL, record and part, then the child.
      if (length < 9 || static_cast<int>(std::strlen(reinterpret_cast<const char*>(e + 1))) + 9 != length) return false;
      d.at.push_back(static_cast<std::uint32_t>(d.entries.size()));
      d.entries.insert(d.entries.end(), e, e + length);
      d.before.push_back(static_cast<std::int16_t>(child));
      child = branch_child(e);
      off += length;
    }
    d.last_child = child;
    const int next = node_next(n);
    if (next == -1) break;
    node = next;
    if (node_view(h, node, &n) != kIdxOk || node_level(n) != kDirectoryLevel) return false;
  }
  // The level's entries must rise, or the binary search would not find
  // what the descent finds.
  for (std::size_t i = 1; i < d.at.size(); ++i)
    if (entry_compare_entries(&d.entries[d.at[i - 1]], &d.entries[d.at[i]]) >= 0) return false;
  return true;
}

}  // namespace

int upper_directory_route(IndexHandle* h, const std::uint8_t* key, std::int32_t record, std::uint8_t part) {
  if (!g_enabled || h->mode != kIdxModeExclusive || h->height < kLeastHeight) return -1;
  UpperDirectory* d = &h->open_file->upper;
  if (!current(*d, h)) {
    d->root = h->root;
    d->height = h->height;
    d->usable = build(h, *d);
    // Reading the level moves nothing, but a read that failed may have
    // dropped buffers: the count is taken after the build.
    d->changes = h->open_file->upper_changes;
  }
  if (!d->usable) return -1;
  // The first entry not below the request.
  std::size_t lo = 0, hi = d->at.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (entry_compare(&d->entries[d->at[mid]], key, record, part) >= 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo < d->at.size() ? d->before[lo] : d->last_child;
}

void upper_directory_enable(bool on) { g_enabled = on; }

}  // namespace isam
