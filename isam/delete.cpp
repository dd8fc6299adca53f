// Deletion: an entry goes with every part of its payload, also when the
// parts run on into following leaves. The tree is never rebalanced: leaves
// may become empty and stay linked, branch entries stay as they are, and no
// node is freed.
#include <cstring>

#include "isam/engine.h"

namespace isam {

namespace {

// Removes the entry at ordinal q of node n; cursors of index k and above
// that stood at or behind it move back one.
void node_take_out(IndexHandle* h, int k, std::uint8_t* n, int node, int q) {
  int off = node_entry_offset(n, q);
  int size = 1 + n[off];
  int end = kNodeHeaderSize + node_used(n);
  std::memmove(n + off, n + off + size, static_cast<std::size_t>(end - off - size));
  std::memset(n + end - size, 0, static_cast<std::size_t>(size));
  put16(n + kNodeCount, node_count(n) - 1);
  put16(n + kNodeFree, node_free(n) + size);
  h->cursor_between[k] = 1;
  for (int j = k; j < kIdxCursors; ++j) {
    if (h->cursor_node[j] != node) continue;
    if (h->cursor_position[j] >= q && h->cursor_position[j] >= 0) --h->cursor_position[j];
  }
}

bool same_entry(const std::uint8_t* a, const std::uint8_t* first_key, std::int32_t record) {
  return entry_compare(a, first_key, record, 0) == 0;
}

}  // namespace

std::int16_t entry_remove(IndexHandle* h, int k, int p, int node, bool* went_on_out) {
  std::uint8_t* n = g_engine.node;
  int start_node = node;
  // The key and record number of the entry, to recognise its parts.
  std::uint8_t key[kIdxEntryCopy];
  const std::uint8_t* e = n + node_entry_offset(n, p);
  EntryView v = entry_view(e);
  std::memcpy(key, e + 1, static_cast<std::size_t>(v.key_length + 1));
  std::int32_t record = v.record;
  std::uint8_t previous = v.part;
  h->cursor_node[k] = static_cast<std::int16_t>(node);
  h->cursor_position[k] = static_cast<std::int16_t>(p);
  std::int16_t failed = kIdxOk;
  bool went_on = false;
  int q = p;
  int limit = walk_limit(h);
  for (int hops = 0;; ++hops) {
    bool continues = false;
    while (true) {
      if (q >= node_count(n)) {
        continues = true;
        break;
      }
      const std::uint8_t* x = n + node_entry_offset(n, q);
      EntryView xv = entry_view(x);
      // A smaller part byte, or another key, starts the next entry.
      if (xv.part < previous || !same_entry(x, key, record)) break;
      std::uint8_t part = xv.part;
      node_take_out(h, k, n, node, q);
      previous = part;
      if (part & kLastPart) break;
    }
    failed = node_write(h, n, node);
    if (failed != kIdxOk || !continues) break;
    int next = node_next(n);
    if (next == -1) break;
    failed = hops > limit ? kIdxDamaged : node_read(h, n, next);
    if (failed == kIdxOk && node_level(n) != 0) failed = kIdxDamaged;
    if (failed != kIdxOk) break;
    node = next;
    h->cursor_node[k] = static_cast<std::int16_t>(node);
    h->cursor_position[k] = 0;
    q = 0;
    went_on = true;
  }
  h->cursor_node[k] = static_cast<std::int16_t>(start_node);
  h->cursor_position[k] = static_cast<std::int16_t>(p - 1);
  h->cursor_between[k] = 1;
  *went_on_out = went_on;
  return failed;
}

std::int16_t delete_by_key(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record) {
  h->write_error = 0;
  if (update_begin(h) != kIdxOk) return kIdxHeaderLockFailed;
  record_lock_drop_before_move(h, index);
  std::int16_t error;
  std::int16_t r;
  std::uint8_t* p = tree_descend(h, index, key, record, 0, &error);
  if (p == nullptr) {
    r = error;
  } else {
    int node = h->cursor_node[index];
    int pos = h->cursor_position[index];
    r = kIdxOk;
    if (pos >= node_count(g_engine.node)) {
      // Only a split cut short between its writes leaves an entry beyond
      // its leaf's end; the leaf chain still leads to it.
      r = leaf_skip_forward(h, &node);
      pos = 0;
      p = g_engine.node + kNodeHeaderSize;
    }
    if (r == kIdxOk && entry_compare(p, key, record, 0) != 0) r = kIdxNotFound;
    if (r == kIdxOk) {
      entry_set_current(h, index, p);
      h->cursor_node[index] = static_cast<std::int16_t>(node);
      h->cursor_position[index] = static_cast<std::int16_t>(pos);
      bool went_on;
      if (entry_remove(h, index, pos, node, &went_on) != kIdxOk) r = kIdxWriteFailed;
    }
  }
  std::int16_t e = update_end(h);
  return e != kIdxOk ? e : r;
}

}  // namespace isam

using namespace isam;

std::int16_t idx_delete(IndexHandle* h, int index, const char* key, std::int32_t record) {
  if (!handle_valid(h)) return kIdxNotOpen;
  std::uint8_t pkey[kPrefixedKey];
  int max_text = index == kIdxLockIndex ? kIdxMaxKeyText + 1 : kIdxMaxKeyText;
  if (index < kIdxFirstIndex || index > kIdxLastIndex || !prefixed_key(pkey, index, key, max_text))
    return h->status = kIdxBadArgument;
  if (read_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  std::int16_t r;
  if (h->mode != kIdxModeShared) {
    r = delete_by_key(h, index, pkey, record);
  } else {
    r = find_prefixed(h, index, pkey, record, nullptr, 0);
    if (r > 0) {
      r = kIdxNotFound;
    } else if (r == kIdxOk) {
      if (index != kIdxLockIndex && record_lock_test(h, index) == kIdxLockedByOther)
        r = kIdxLockedByOther;
      else
        r = delete_by_key(h, index, pkey, record);
    }
  }
  std::int16_t e = read_end(h);
  return h->status = (e != kIdxOk ? e : r);
}

std::int16_t idx_delete_current(IndexHandle* h, int index) {
  if (!handle_valid(h)) return kIdxNotOpen;
  if (index < kIdxFirstIndex || index > kIdxLastIndex) return h->status = kIdxBadArgument;
  if (h->record_lock_state[index] != kIdxLockHeld && h->mode != kIdxModeExclusive && index != kIdxLockIndex)
    return h->status = kIdxLockRequired;
  if (h->cursor_index[index] != index) return h->status = kIdxNotFound;
  if (update_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  record_lock_drop_before_move(h, index);
  std::int16_t r;
  if (h->mode == kIdxModeShared) {
    // Another program may have changed the leaf since the cursor was
    // placed, the lock table's as much as any other: the entry is found
    // again from the cursor's key text and record number, never taken
    // from the cursor's old position.
    std::uint8_t pkey[kPrefixedKey];
    cursor_prefixed_key(h, index, pkey);
    std::int16_t busy = h->lock_table_busy;
    h->lock_table_busy = 1;
    r = h->cursor_between[index] ? kIdxNotFound : delete_by_key(h, index, pkey, h->cursor_record[index]);
    h->lock_table_busy = busy;
  } else {
    r = node_read(h, g_engine.node, h->cursor_node[index]);
    int pos = h->cursor_position[index];
    if (r == kIdxOk) {
      if (h->cursor_between[index] || pos < 0 || pos >= node_count(g_engine.node))
        r = kIdxNotFound;
      else if (bool went_on; entry_remove(h, index, pos, h->cursor_node[index], &went_on) != kIdxOk)
        r = kIdxWriteFailed;
    }
  }
  std::int16_t e = update_end(h);
  return h->status = (e != kIdxOk ? e : r);
}
