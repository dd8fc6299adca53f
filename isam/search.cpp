// Search and ordered access: the descent from the root, the cursor of each
// index and its steps, and the gathering of a payload from its parts.
// Exclusive openers step positionally through the leaves; shared openers
// find their place again from the cursor's key text and record number,
// since another program may have changed the tree between two calls.
#include <cassert>
#include <climits>
#include <cstring>

#include "isam/engine.h"

namespace isam {

namespace {

// The entry under the cursor as a view over the handle's entry copy.
int current_payload_length(const IndexHandle* h) {
  int k = static_cast<int>(strnlen(reinterpret_cast<const char*>(h->entry_copy), kIdxEntryCopy));
  int n = h->entry_length - k - 6;
  return n > 0 ? n : 0;
}

const std::uint8_t* current_payload(const IndexHandle* h) {
  int k = static_cast<int>(strnlen(reinterpret_cast<const char*>(h->entry_copy), kIdxEntryCopy));
  return h->entry_copy + k + 6;
}

void take_entry(IndexHandle* h, int index, int node, int pos) {
  const std::uint8_t* p = g_engine.node + node_entry_offset(g_engine.node, pos);
  h->cursor_node[index] = static_cast<std::int16_t>(node);
  h->cursor_position[index] = static_cast<std::int16_t>(pos);
  entry_set_current(h, index, p);
}

void key_past_index_byte(IndexHandle* h) { h->key = reinterpret_cast<const char*>(h->entry_copy + 1); }

bool bad_buffer(const void* data, int size) { return size < 0 || (size > 0 && data == nullptr); }

// leaf: the node's bytes in its cache buffer, or null when they are only in
// the work area.
void step_hint_keep(IndexHandle* h, int node, int pos, int offset, const std::uint8_t* leaf) {
  OpenFile* f = h->open_file;
  f->step = StepHint{node, pos, offset, f->node_changes, leaf};
}

// Offset of entry pos in the leaf (node, its bytes at leaf).
int leaf_entry_offset(IndexHandle* h, int node, const std::uint8_t* leaf, int pos) {
  const StepHint& s = h->open_file->step;
  int off;
  if (pos > 0 && s.pos == pos - 1 && s.node == node && s.changes == h->open_file->node_changes)
    off = s.offset + 1 + leaf[s.offset];
  else
    off = node_entry_offset(leaf, pos);
  step_hint_keep(h, node, pos, off, leaf);
  return off;
}

}  // namespace

int walk_limit(const IndexHandle* h) {
  int n = h->next_node > h->extent ? h->next_node : h->extent;
  return n > 0 ? n + 1 : kMaxNode + 1;
}

std::int16_t leaf_skip_forward(IndexHandle* h, int* node) {
  std::uint8_t* n = g_engine.node;
  int limit = walk_limit(h);
  for (int hops = 0;; ++hops) {
    int next = node_next(n);
    if (next == -1) return kIdxNotFound;
    if (hops > limit) return kIdxDamaged;  // the chain loops
    std::int16_t r = node_read(h, n, next);
    if (r != kIdxOk) return r;
    if (node_level(n) != 0) return kIdxDamaged;
    *node = next;
    if (node_count(n) > 0) return kIdxOk;
  }
}

namespace {

// leaf_skip_forward over views: follows next links from *leaf (node's bytes
// in the cache) to the first leaf with entries, which *leaf and *node then
// name, without copying any node. The same answers.
std::int16_t leaf_view_forward(IndexHandle* h, const std::uint8_t** leaf, int* node) {
  const std::uint8_t* n = *leaf;
  const int limit = walk_limit(h);
  for (int hops = 0;; ++hops) {
    const int next = node_next(n);
    if (next == -1) return kIdxNotFound;
    if (hops > limit) return kIdxDamaged;  // the chain loops
    std::int16_t r = node_view(h, next, &n);
    if (r != kIdxOk) return r;
    if (node_level(n) != 0) return kIdxDamaged;
    *node = next;
    *leaf = n;
    if (node_count(n) > 0) return kIdxOk;
  }
}

// The descent of tree_descend, every node searched where it lies in the
// cache: *leaf is the leaf's buffer, valid until the next node read or
// write. Result: pointer to the cursor's entry in it, null as tree_descend.
// A search (by_directory) may start below the root, at the level-1 node
// the upper directory names; an update descends from the root, since its
// splits go up the path it passed.
// route (when given) learns the smallest branch entry the descent stopped
// at over all levels, the bound of an insertion hint (InsertHint).
const std::uint8_t* descend(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record,
                            std::uint8_t part, const std::uint8_t** leaf, std::int16_t* error,
                            bool by_directory, InsertHint* route = nullptr) {
  if (route != nullptr) route->bounded = false;
  const std::uint8_t* n;
  int node = -1;
  std::int16_t r;
  if (by_directory) {
    node = upper_directory_route(h, key, record, part);
    // A child that is not of level 1 is left to the descent from the root
    // to report.
    if (node >= 0 && (node_view(h, node, &n) != kIdxOk || node_level(n) != 1)) node = -1;
  }
  if (node < 0) {
    node = h->root;
    r = node_view(h, node, &n);
    if (r != kIdxOk) {
      *error = r;
      return nullptr;
    }
    if (node_level(n) != h->height - 1) {
      *error = kIdxDamaged;
      return nullptr;
    }
  }
  int limit = walk_limit(h);
  int hops = 0;
  while (node_level(n) != 0) {
    int level = node_level(n);
    int count = node_count(n);
    int child = node_first_child(n);
    int off = kNodeHeaderSize;
    int i = 0;
    for (; i < count; ++i) {
      if (entry_compare(n + off, key, record, part) >= 0) break;
      child = branch_child(n + off);
      off += 1 + n[off];
    }
    if (count > 0 && i == count && node_next(n) != -1) {
      // Everything here is smaller: the request lies further right.
      if (++hops > limit) {
        *error = kIdxDamaged;
        return nullptr;
      }
      node = node_next(n);
      r = node_view(h, node, &n);
      if (r == kIdxOk && node_level(n) != level) r = kIdxDamaged;
      if (r != kIdxOk) {
        *error = r;
        return nullptr;
      }
      continue;
    }
    g_engine.path[level] = static_cast<std::int16_t>(node);
    if (route != nullptr && i < count && (!route->bounded || entry_compare_entries(n + off, route->bound) < 0)) {
      std::memcpy(route->bound, n + off, static_cast<std::size_t>(1 + n[off]));
      route->bounded = true;
    }
    r = node_view(h, child, &n);
    if (r == kIdxOk && node_level(n) != level - 1) r = kIdxDamaged;
    if (r != kIdxOk) {
      *error = r;
      return nullptr;
    }
    node = child;
  }
  int count, off, pos;
  for (int moves = 0;; ++moves) {
    count = node_count(n);
    off = kNodeHeaderSize;
    pos = 0;
    while (pos < count && entry_compare(n + off, key, record, part) < 0) {
      off += 1 + n[off];
      ++pos;
    }
    int next = node_next(n);
    if (pos < count || next == -1 || moves > limit) break;
    // At the end of the leaf. In a sound tree the right neighbour starts
    // above the request; after a split cut short between its writes it may
    // hold entries that belong before the request, not yet named by the
    // parent: then the request belongs there.
    r = node_view(h, next, &n);
    if (r == kIdxOk && node_level(n) != 0) r = kIdxDamaged;
    if (r != kIdxOk) {
      *error = r;
      return nullptr;
    }
    if (node_count(n) > 0 && entry_compare(n + kNodeHeaderSize, key, record, part) < 0) {
      node = next;
      continue;
    }
    r = node_view(h, node, &n);
    if (r != kIdxOk) {
      *error = r;
      return nullptr;
    }
    break;
  }
  // The cursor stands where the descent ended, on an entry, no longer
  // between two: an insertion or deletion that then finds nothing to do
  // must not leave a step to take this entry for the one before.
  h->cursor_node[index] = static_cast<std::int16_t>(node);
  h->cursor_position[index] = static_cast<std::int16_t>(pos);
  h->cursor_between[index] = 0;
  if (pos < count) {
    step_hint_keep(h, node, pos, off, n);
    h->cursor_index[index] = n[off + 1];
    cursor_set_logical(h, index, n + off);
  } else {
    h->cursor_index[index] = static_cast<std::int16_t>(index + 1);
    cursor_set_logical(h, index, nullptr);
  }
  *leaf = n;
  *error = kIdxOk;
  return n + off;
}

}  // namespace

std::uint8_t* tree_descend(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record,
                           std::uint8_t part, std::int16_t* error, InsertHint* route) {
  assert(index >= 1 && index < kIdxCursors);  // the callers checked the index number
  const std::uint8_t* leaf;
  const std::uint8_t* p = descend(h, index, key, record, part, &leaf, error, false, route);
  if (p == nullptr) return nullptr;
  std::memcpy(g_engine.node, leaf, kBlockSize);
  return g_engine.node + (p - leaf);
}

std::int16_t seek_ge(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record, std::uint8_t part) {
  // Nothing after a seek reads the work area, so the leaf is copied there
  // only to walk on from its end.
  std::int16_t error;
  const std::uint8_t* leaf;
  const std::uint8_t* p = descend(h, index, key, record, part, &leaf, &error, true);
  if (p == nullptr) return error;
  if (h->cursor_position[index] >= node_count(leaf)) {
    std::memcpy(g_engine.node, leaf, kBlockSize);
    int node = h->cursor_node[index];
    std::int16_t r = leaf_skip_forward(h, &node);
    if (r != kIdxOk) {
      entry_clear(h);
      return r;
    }
    h->cursor_node[index] = static_cast<std::int16_t>(node);
    h->cursor_position[index] = 0;
    p = g_engine.node + kNodeHeaderSize;
    if (entry_compare(p, key, record, part) < 0) {
      // Only in a tree whose order is broken: nothing here is above.
      entry_clear(h);
      return kIdxDamaged;
    }
  }
  entry_set_current(h, index, p);
  int c = entry_compare(p, key, record, part);
  if (c == 0) return kIdxOk;
  return std::strcmp(reinterpret_cast<const char*>(p + 1), reinterpret_cast<const char*>(key)) == 0
             ? kIdxGreaterRecord
             : kIdxGreaterKey;
}

std::int16_t step_forward(IndexHandle* h, int index, bool* in_order) {
  if (in_order != nullptr) *in_order = false;
  h->cursor_between[index] = 0;
  if (h->mode == kIdxModeShared) {
    std::uint8_t key[kPrefixedKey];
    cursor_prefixed_key(h, index, key);
    int byte = h->cursor_index[index];
    if (byte >= 1 && byte <= 21) key[0] = static_cast<std::uint8_t>(byte);
    std::uint8_t part = static_cast<std::uint8_t>(h->cursor_part[index] + 1);
    std::int16_t r = seek_ge(h, index, key, h->cursor_record[index], part);
    return r < 0 ? r : kIdxOk;
  }
  int node = h->cursor_node[index];
  const std::uint8_t* leaf;
  std::int16_t r;
  const StepHint& hint = h->open_file->step;
  if (hint.leaf != nullptr && hint.node == node && hint.changes == h->open_file->node_changes) {
    // The leaf of the last step, still in its buffer.
    leaf = hint.leaf;
    cache_touch(leaf);
  } else if ((r = node_view(h, node, &leaf)) != kIdxOk) {
    return r;
  }
  int count = node_count(leaf);
  int pos = h->cursor_position[index] + 1;
  if (pos < 0) pos = 0;
  if (pos < count) {
    // Most steps stay in the leaf: the entry is taken where it lies in the
    // cache, without copying the node to the work area.
    h->cursor_position[index] = static_cast<std::int16_t>(pos);
    entry_set_current(h, index, leaf + leaf_entry_offset(h, node, leaf, pos));
    if (in_order != nullptr) *in_order = cache_node_in_order(leaf);
    return kIdxOk;
  }
  r = leaf_view_forward(h, &leaf, &node);
  if (r != kIdxOk) {
    if (r == kIdxNotFound) {
      // Past the end of the index, whatever index the cursor stood in: a
      // cursor that stood before the index must not land in it.
      h->cursor_position[index] = static_cast<std::int16_t>(count);
      h->cursor_index[index] = static_cast<std::int16_t>(index + 1);
    }
    entry_clear(h);
    return r;
  }
  h->cursor_node[index] = static_cast<std::int16_t>(node);
  h->cursor_position[index] = 0;
  entry_set_current(h, index, leaf + kNodeHeaderSize);
  step_hint_keep(h, node, 0, kNodeHeaderSize, leaf);
  return kIdxOk;
}

std::int16_t step_back(IndexHandle* h, int index) {
  std::int16_t r = node_read(h, g_engine.node, h->cursor_node[index]);
  if (r != kIdxOk) return r;
  int node = h->cursor_node[index];
  int count = node_count(g_engine.node);
  int pos = h->cursor_position[index];
  if (h->cursor_between[index] && pos != -1) {
    // After a deletion the cursor already stands on the entry before.
    h->cursor_between[index] = 0;
    if (pos < count) {
      take_entry(h, index, node, pos);
      return kIdxOk;
    }
  }
  h->cursor_between[index] = 0;
  if (pos > count) pos = count;
  if (pos > 0) {
    take_entry(h, index, node, pos - 1);
    return kIdxOk;
  }
  h->cursor_position[index] = -1;
  int limit = walk_limit(h);
  for (int hops = 0;; ++hops) {
    int prev = node_prev(g_engine.node);
    if (prev == -1) break;
    if (hops > limit) return kIdxDamaged;
    r = node_read(h, g_engine.node, prev);
    if (r == kIdxOk && node_level(g_engine.node) != 0) r = kIdxDamaged;
    if (r != kIdxOk) return r;
    // A split cut short before it fixed the back link leaves a node
    // between prev and this one: the forward links lead to it.
    for (int fix = 0; node_next(g_engine.node) != node; ++fix) {
      int next = node_next(g_engine.node);
      if (next == -1 || fix > limit) return kIdxDamaged;
      r = node_read(h, g_engine.node, next);
      if (r == kIdxOk && node_level(g_engine.node) != 0) r = kIdxDamaged;
      if (r != kIdxOk) return r;
      prev = next;
    }
    node = prev;
    count = node_count(g_engine.node);
    if (count > 0) {
      take_entry(h, index, node, count - 1);
      return kIdxOk;
    }
  }
  // Before the start of the index. A cursor that stood past an empty
  // index's end must not land in it: its position -1 is no entry of it, and
  // an insertion in front would move it onto an entry of another index.
  h->cursor_index[index] = static_cast<std::int16_t>(index - 1);
  entry_clear(h);
  return kIdxNotFound;
}

std::int16_t reread_current(IndexHandle* h, int index) {
  std::int16_t r = node_read(h, g_engine.node, h->cursor_node[index]);
  if (r != kIdxOk) return r;
  int pos = h->cursor_position[index];
  if (h->cursor_between[index] || pos < 0 || pos >= node_count(g_engine.node)) {
    entry_clear(h);
    return kIdxNotFound;
  }
  take_entry(h, index, h->cursor_node[index], pos);
  return kIdxOk;
}

namespace {

// payload_read's walk over the parts, for a buffer and an entry with payload;
// kept out of line, so that a read without payload does not set up its
// saved cursor.
[[gnu::noinline]] std::int16_t payload_gather(IndexHandle* h, int index, void* buffer, int size) {
  if (read_begin(h) != kIdxOk) return kIdxHeaderLockFailed;
  // The walk over the parts moves the cursor; it is put back on the first part.
  std::int16_t s_pos = h->cursor_position[index], s_node = h->cursor_node[index], s_idx = h->cursor_index[index];
  char s_between = h->cursor_between[index];
  char s_text[kIdxKeyTextBuffer];
  std::memcpy(s_text, h->key_text[index], sizeof s_text);
  std::int32_t s_rec = h->cursor_record[index];
  std::uint8_t s_part = h->cursor_part[index];
  std::int16_t s_status = h->status;
  const char* s_key = h->key;
  std::int32_t s_record = h->record_number;
  std::int16_t s_hpart = h->part;
  std::int16_t s_len = h->entry_length;
  std::uint8_t s_copy[kIdxEntryCopy];
  std::memcpy(s_copy, h->entry_copy, sizeof s_copy);

  std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
  int total = 0;
  bool broken = false;
  std::int16_t error = kIdxOk;
  while (true) {
    int len = current_payload_length(h);
    if (total < size) {
      int n = len < size - total ? len : size - total;
      std::memcpy(out + total, current_payload(h), static_cast<std::size_t>(n));
    }
    total += len;
    std::uint8_t part = static_cast<std::uint8_t>(h->part);
    if (part & kLastPart) break;
    std::int16_t r = step_forward(h, index);
    if (r == kIdxNotFound) {
      broken = true;
      break;
    }
    if (r < 0) {
      error = r;
      break;
    }
    std::uint8_t next = static_cast<std::uint8_t>(h->part);
    if ((next & 0x7F) != ((part & 0x7F) + 1) || h->record_number != s_record ||
        std::strcmp(reinterpret_cast<const char*>(h->entry_copy), reinterpret_cast<const char*>(s_copy)) != 0) {
      broken = true;
      break;
    }
  }

  h->cursor_position[index] = s_pos;
  h->cursor_node[index] = s_node;
  h->cursor_index[index] = s_idx;
  h->cursor_between[index] = s_between;
  std::memcpy(h->key_text[index], s_text, sizeof s_text);
  h->cursor_record[index] = s_rec;
  h->cursor_part[index] = s_part;
  h->status = s_status;
  h->key = s_key;
  h->record_number = s_record;
  h->part = s_hpart;
  h->entry_length = s_len;
  std::memcpy(h->entry_copy, s_copy, sizeof s_copy);

  h->data_length = static_cast<std::int16_t>(total <= size ? total : size);
  h->payload_total = static_cast<std::int16_t>(total);
  std::int16_t e = read_end(h);
  if (e != kIdxOk) return e;
  if (error != kIdxOk) return error;
  return broken ? kIdxPartsOutOfSequence : kIdxOk;
}

}  // namespace

std::int16_t payload_read(IndexHandle* h, int index, void* buffer, int size) {
  // Most reads (a walk along an index) ask for no payload.
  if (size <= 0 || buffer == nullptr || current_payload_length(h) == 0) {
    h->data_length = 0;
    h->payload_total = 0;
    return kIdxOk;
  }
  return payload_gather(h, index, buffer, size);
}

std::int16_t find_prefixed(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record, void* data,
                           int size) {
  if (read_begin(h) != kIdxOk) return kIdxHeaderLockFailed;
  record_lock_drop_before_move(h, index);
  h->part = 0;
  std::int16_t r = seek_ge(h, index, key, record, 0);
  if (r >= 0) {
    if (h->cursor_index[index] == index) {
      std::int16_t p = payload_read(h, index, data, size);
      key_past_index_byte(h);
      if (p != kIdxOk) r = p;
    } else {
      entry_clear(h);
      r = kIdxNotFound;
    }
  } else {
    entry_clear(h);
  }
  std::int16_t e = read_end(h);
  return e != kIdxOk ? e : r;
}

namespace {

// Steps back to the first part of the previous entry of the index.
std::int16_t prev_core(IndexHandle* h, int index, void* data, int size) {
  if (h->cursor_index[index] < index) {
    entry_clear(h);
    return kIdxNotFound;
  }
  while (true) {
    std::int16_t r = step_back(h, index);
    if (r != kIdxOk) {
      entry_clear(h);
      return r;
    }
    if (h->cursor_index[index] != index) {
      entry_clear(h);
      return kIdxNotFound;
    }
    if ((h->part & 0x7F) == 0) break;
  }
  std::int16_t r = payload_read(h, index, data, size);
  key_past_index_byte(h);
  return r;
}

std::int16_t check_read(IndexHandle* h, int index, const void* data, int size) {
  if (!handle_valid(h)) return kIdxNotOpen;
  if (index < kIdxFirstIndex || index > kIdxLastIndex || bad_buffer(data, size)) return h->status = kIdxBadArgument;
  return kIdxOk;
}

// Where a step starts from: the cursor's key text and record number (both
// under the index's own number: a cursor of the index has no other).
struct StepOrigin {
  bool known;
  std::int32_t record;
  char text[kIdxKeyTextBuffer];
};

void step_origin(const IndexHandle* h, int index, StepOrigin* o) {
  o->known = h->cursor_index[index] == index;
  o->record = h->cursor_record[index];
  if (o->known) std::memcpy(o->text, h->key_text[index], sizeof o->text);
}

// A step must move past where it started; in a tree whose links loop or
// whose order is broken it may not, and the walk would never end.
std::int16_t step_moved(const IndexHandle* h, int index, const StepOrigin& o, int direction, std::int16_t r) {
  if (r != kIdxOk || !o.known) return r;
  int c = std::strcmp(h->key_text[index], o.text);
  if (c == 0) c = h->cursor_record[index] < o.record ? -1 : h->cursor_record[index] > o.record ? 1 : 0;
  return c * direction > 0 ? r : kIdxDamaged;
}

std::int16_t finish(IndexHandle* h, std::int16_t r) {
  if (r < 0 && r != kIdxPartsOutOfSequence) entry_clear(h);
  h->status = r;
  return r;
}

}  // namespace

}  // namespace isam

using namespace isam;

std::int16_t idx_find(IndexHandle* h, int index, const char* key, std::int32_t record, void* data, int size) {
  if (std::int16_t c = check_read(h, index, data, size)) return c;
  std::uint8_t pkey[kPrefixedKey];
  if (!prefixed_key(pkey, index, key)) return h->status = kIdxBadArgument;
  h->index_number = static_cast<std::int16_t>(index);
  return finish(h, find_prefixed(h, index, pkey, record, data, size));
}

std::int16_t idx_first(IndexHandle* h, int index, void* data, int size) {
  if (std::int16_t c = check_read(h, index, data, size)) return c;
  std::uint8_t pkey[2] = {static_cast<std::uint8_t>(index), 0};
  // The smallest record number, so that an empty key text stored under a
  // negative record number is not passed over.
  std::int16_t r = find_prefixed(h, index, pkey, INT32_MIN, data, size);
  return finish(h, r > 0 ? kIdxOk : r);
}

std::int16_t idx_last(IndexHandle* h, int index, void* data, int size) {
  if (std::int16_t c = check_read(h, index, data, size)) return c;
  if (read_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  record_lock_drop_before_move(h, index);
  std::uint8_t pkey[2] = {static_cast<std::uint8_t>(index + 1), 0};
  std::int16_t r = seek_ge(h, index, pkey, INT32_MIN, 0);
  if (r >= 0 || r == kIdxNotFound) r = prev_core(h, index, data, size);
  std::int16_t e = read_end(h);
  return finish(h, e != kIdxOk ? e : r);
}

std::int16_t idx_next(IndexHandle* h, int index, void* data, int size) {
  if (std::int16_t c = check_read(h, index, data, size)) return c;
  int at = h->cursor_index[index];
  if (at == -1 || (h->mode == kIdxModeShared && at < index)) return idx_first(h, index, data, size);
  if (at > index) {
    entry_clear(h);
    return h->status = kIdxNotFound;
  }
  if (read_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  record_lock_drop_before_move(h, index);
  StepOrigin origin;
  step_origin(h, index, &origin);
  std::int16_t r;
  bool rising = h->mode == kIdxModeExclusive;
  if (h->mode == kIdxModeShared) {
    std::uint8_t pkey[kPrefixedKey];
    cursor_prefixed_key(h, index, pkey);
    std::int32_t rec = h->cursor_record[index];
    char text[kIdxKeyTextBuffer];
    std::memcpy(text, h->key_text[index], sizeof text);
    if (rec == INT32_MAX) {
      // Nothing follows this record number: go on at the smallest key text
      // after this one.
      std::size_t n = std::strlen(reinterpret_cast<char*>(pkey));
      pkey[n] = 1;
      pkey[n + 1] = 0;
      r = find_prefixed(h, index, pkey, INT32_MIN, data, size);
    } else {
      r = find_prefixed(h, index, pkey, rec + 1, data, size);
    }
    if (r > 0) {
      r = kIdxOk;
    } else if (r != kIdxOk) {
      std::memcpy(h->key_text[index], text, sizeof text);
      h->cursor_record[index] = rec == INT32_MAX ? rec : rec + 1;
    }
  } else {
    // Steps within a leaf whose entries rise move past the origin by
    // themselves; only a step over to another leaf needs the comparison.
    while (true) {
      bool in_order;
      r = step_forward(h, index, &in_order);
      rising = rising && in_order;
      if (r != kIdxOk) break;
      if (h->cursor_index[index] != index) {
        r = kIdxNotFound;
        break;
      }
      if ((h->part & 0x7F) == 0) break;
    }
    if (r == kIdxOk) {
      r = payload_read(h, index, data, size);
      key_past_index_byte(h);
    }
  }
  if (!rising) r = step_moved(h, index, origin, 1, r);
  std::int16_t e = read_end(h);
  return finish(h, e != kIdxOk ? e : r);
}

std::int16_t idx_prev(IndexHandle* h, int index, void* data, int size) {
  if (std::int16_t c = check_read(h, index, data, size)) return c;
  if (read_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  record_lock_drop_before_move(h, index);
  StepOrigin origin;
  step_origin(h, index, &origin);
  if (h->mode == kIdxModeShared && h->cursor_index[index] == index) {
    // Find the place again: the tree may have changed since the last call.
    // A cursor left between entries by a deletion finds the first entry
    // after the one deleted, and steps back from there.
    std::uint8_t pkey[kPrefixedKey];
    cursor_prefixed_key(h, index, pkey);
    seek_ge(h, index, pkey, h->cursor_record[index], 0);
  }
  std::int16_t r = step_moved(h, index, origin, -1, prev_core(h, index, data, size));
  std::int16_t e = read_end(h);
  return finish(h, e != kIdxOk ? e : r);
}

bool idx_cursor_on(const IndexHandle* h, int index, const char* key, std::int32_t record) {
  // Every change this program makes moves the cursors of the leaf it
  // changes with it (insertion, split, deletion), so in an exclusive file
  // the cursor's place is still that of its entry.
  if (!handle_valid(h) || h->mode != kIdxModeExclusive || index < kIdxFirstIndex || index > kIdxLastIndex ||
      key == nullptr)
    return false;
  return h->cursor_index[index] == index && !h->cursor_between[index] && h->cursor_record[index] == record &&
         (h->cursor_part[index] & 0x7F) == 0 && std::strcmp(h->key_text[index], key) == 0;
}

int idx_peek_records(const IndexHandle* h, int index, std::int32_t* out, int max) {
  if (!handle_valid(h) || h->mode != kIdxModeExclusive || index < kIdxFirstIndex || index > kIdxLastIndex ||
      h->cursor_index[index] != index || h->cursor_between[index])
    return 0;
  const OpenFile* f = h->open_file;
  const StepHint& s = f->step;
  if (s.leaf == nullptr || s.changes != f->node_changes || s.node != h->cursor_node[index] ||
      s.pos != h->cursor_position[index])
    return 0;
  const std::uint8_t* leaf = s.leaf;
  const int count = node_count(leaf);
  int n = 0;
  int off = s.offset;
  for (int pos = s.pos + 1; n < max && pos < count; ++pos) {
    off += 1 + leaf[off];
    if (leaf[off + 1] != index) break;
    const EntryView e = entry_view(leaf + off);
    if ((e.part & 0x7F) == 0) out[n++] = e.record;
  }
  return n;
}

std::int16_t idx_reread(IndexHandle* h, int index, void* data, int size) {
  if (std::int16_t c = check_read(h, index, data, size)) return c;
  if (read_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  std::int16_t r;
  if (h->cursor_index[index] != index || h->cursor_between[index]) {
    r = kIdxNotFound;
  } else if (h->mode == kIdxModeShared) {
    std::uint8_t pkey[kPrefixedKey];
    cursor_prefixed_key(h, index, pkey);
    char text[kIdxKeyTextBuffer];
    std::memcpy(text, h->key_text[index], sizeof text);
    std::int32_t rec = h->cursor_record[index];
    std::int16_t busy = h->lock_table_busy;
    h->lock_table_busy = 1;
    r = find_prefixed(h, index, pkey, rec, data, size);
    h->lock_table_busy = busy;
    if (r == kIdxGreaterRecord || r == kIdxGreaterKey) {
      std::memcpy(h->key_text[index], text, sizeof text);
      h->cursor_record[index] = rec;
      r = kIdxNoCurrent;
    }
  } else {
    r = reread_current(h, index);
    if (r == kIdxOk) {
      r = payload_read(h, index, data, size);
      key_past_index_byte(h);
    }
  }
  std::int16_t e = read_end(h);
  return finish(h, e != kIdxOk ? e : r);
}
