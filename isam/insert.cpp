// Insertion: an entry (or the parts of a payload) goes into its leaf; a
// node that overflows is split, bottom-up, and a root that splits gets a new
// root above it. Spare zero blocks are appended before each split pass, so
// that a cascade of splits only ever writes into blocks that exist.
//
// Write order of a split, chosen so that a program stopped between any two
// writes leaves every entry reachable along the leaf chain: the new right
// node first, then the shortened left node that links to it, then the old
// right neighbour's back link, then the parent (or the new root, then the
// header that names it).
#include <cstring>
#include <vector>

#include "isam/engine.h"

namespace isam {

namespace {

enum InsertType { kReplace = 1, kInsertOrReplace = 2, kPlain = 3, kNewOnly = 4 };

inline constexpr int kSplitLimitInner = 520;
inline constexpr int kSplitLimitLast = 1000;

// Hands out the next node number. The header is written at once unless the
// file is being created.
std::int16_t node_allocate(IndexHandle* h, int* node) {
  if (h->next_node >= kMaxNode) return kIdxNodesExhausted;
  *node = h->next_node;
  ++h->next_node;
  // While creating, or while a new root of a shared update is still only in
  // the cache (a header naming it must wait for it), the header waits too.
  if (h->write_policy == kIdxWriteCreating || h->root_pending) {
    h->header_dirty = 1;
    return kIdxOk;
  }
  return header_write(h) == kIdxOk ? kIdxOk : kIdxWriteFailed;
}

// Puts entry e (its length byte first) at ordinal pos of node n; at: where
// entry pos begins, when the caller knows it (else -1).
void node_put(std::uint8_t* n, int pos, const std::uint8_t* e, int at = -1) {
  int size = e[0] + 1;
  int off = at >= 0 ? at : node_entry_offset(n, pos);
  int end = kNodeHeaderSize + node_used(n);
  std::memmove(n + off + size, n + off, static_cast<std::size_t>(end - off));
  std::memcpy(n + off, e, static_cast<std::size_t>(size));
  put16(n + kNodeCount, node_count(n) + 1);
  put16(n + kNodeFree, node_free(n) - size);
}

// Moves the tail of n into r, keeping leading entries that end before the
// split limit.
void node_split(std::uint8_t* n, std::uint8_t* r) {
  int limit = node_next(n) != -1 ? kSplitLimitInner : kSplitLimitLast;
  int count = node_count(n);
  int end = kNodeHeaderSize + node_used(n);
  int off = kNodeHeaderSize;
  int keep = 0;
  while (keep < count) {
    int entry_end = off - kNodeHeaderSize + 1 + n[off];
    if (entry_end >= limit) break;
    off += 1 + n[off];
    ++keep;
  }
  // An overflowing node holds at least four entries, so both halves get
  // some; the clamps only guard the arithmetic.
  if (keep == 0) keep = 1;
  if (keep >= count) keep = count - 1;
  off = node_entry_offset(n, keep);
  int last_kept = node_entry_offset(n, keep - 1);
  int moved = end - off;
  std::memset(r, 0, kWorkAreaSize);
  std::memcpy(r + kNodeHeaderSize, n + off, static_cast<std::size_t>(moved));
  int level = node_level(n);
  int first_child = level > 0 ? entry_child(entry_view(n + last_kept)) : 0;
  node_init(r, level, first_child);
  put16(r + kNodeCount, count - keep);
  put16(r + kNodeFree, kEntryArea - moved);
  put16(n + kNodeCount, keep);
  put16(n + kNodeFree, kEntryArea - (off - kNodeHeaderSize));
  std::memset(n + off, 0, static_cast<std::size_t>(kWorkAreaSize - off));
}

// The branch entry naming node child under the key of n's last entry.
void separator_build(const std::uint8_t* n, int child, std::uint8_t* out) {
  int last = node_entry_offset(n, node_count(n) - 1);
  EntryView e = entry_view(n + last);
  int k = e.key_length;
  out[0] = static_cast<std::uint8_t>(k + 8);
  std::memcpy(out + 1, n + last + 1, static_cast<std::size_t>(k + 6));  // key, NUL, record, part
  put16(out + 1 + k + 6, child);
}

// Inserts entry e at ordinal pos of leaf `node` (in the work area; entry pos
// begins at offset at) and splits upwards while a node overflows; *split
// tells whether it did.
std::int16_t leaf_insert(IndexHandle* h, int index, const std::uint8_t* e, int pos, int at, int node, bool* split) {
  std::uint8_t* n = g_engine.node;
  std::uint8_t* r = g_engine.split;
  node_put(n, pos, e, at);
  h->cursor_position[index] = static_cast<std::int16_t>(pos);
  h->cursor_node[index] = static_cast<std::int16_t>(node);
  h->cursor_index[index] = static_cast<std::int16_t>(index);
  cursor_set_logical(h, index, e);
  for (int j = index + 1; j < kIdxCursors; ++j) {
    if (h->cursor_node[j] != node) continue;
    if (h->cursor_position[j] > pos || h->cursor_index[j] > index) ++h->cursor_position[j];
  }

  bool root_written = false;
  *split = node_free(n) < 0;
  for (int pass = 0; node_free(n) < 0; ++pass) {
    std::int16_t s = spares_ensure(h);
    if (s != kIdxOk && pass == 0) return s;
    int right;
    std::int16_t a = node_allocate(h, &right);
    if (a != kIdxOk) return a;
    int old_next = node_next(n);
    node_split(n, r);
    put16(r + kNodeNext, old_next);
    put16(r + kNodePrev, node);
    put16(n + kNodeNext, right);
    if (pass == 0) {
      int keep = node_count(n);
      for (int j = 0; j < kIdxCursors; ++j) {
        if (h->cursor_node[j] == node && h->cursor_position[j] >= keep) {
          h->cursor_node[j] = static_cast<std::int16_t>(right);
          h->cursor_position[j] = static_cast<std::int16_t>(h->cursor_position[j] - keep);
        }
      }
    }
    std::int16_t w = node_write(h, r, right);
    if (w == kIdxOk) w = node_write(h, n, node);
    if (w != kIdxOk) return w;
    std::uint8_t sep[kIdxEntryCopy];
    separator_build(n, right, sep);
    int level = node_level(n);
    if (old_next != -1) {
      std::int16_t rr = node_read(h, r, old_next);
      if (rr != kIdxOk) return rr;
      put16(r + kNodePrev, right);
      rr = node_write(h, r, old_next);
      if (rr != kIdxOk) return rr;
    }
    if (level == h->height - 1) {
      int root;
      if (node_allocate(h, &root) != kIdxOk) return kIdxWriteFailed;
      std::memset(n, 0, kWorkAreaSize);
      node_init(n, h->height, h->root);
      node_put(n, 0, sep);
      w = node_write(h, n, root);
      if (w != kIdxOk) return w;
      ++h->height;
      h->root = static_cast<std::int16_t>(root);
      // Written through, the root is on disk and the header can name it at
      // once; a shared opener's root is still in the cache, and the header
      // follows it at the end of the update.
      if (h->write_policy == kIdxWriteThrough && header_write(h) != kIdxOk) return kIdxWriteFailed;
      if (h->write_policy == kIdxWriteBack) h->root_pending = 1;
      root_written = true;
      break;
    }
    if (level + 1 >= kMaxLevels) return kIdxDamaged;
    int parent = g_engine.path[level + 1];
    std::int16_t pr = node_read(h, n, parent);
    if (pr != kIdxOk) return pr;
    if (node_level(n) != level + 1) return kIdxDamaged;
    int at = -1;
    if (node_first_child(n) == node) {
      at = 0;
    } else {
      int off = kNodeHeaderSize;
      for (int i = 0; i < node_count(n); ++i) {
        if (entry_child(entry_view(n + off)) == node) {
          at = i + 1;
          break;
        }
        off += 1 + n[off];
      }
    }
    if (at < 0) {
      // The node was reached by moving right from one the parent names: a
      // split before this one stopped before it named its new node. The
      // separator goes where its key sorts.
      at = 0;
      int off = kNodeHeaderSize;
      while (at < node_count(n) && entry_compare_entries(n + off, sep) < 0) {
        off += 1 + n[off];
        ++at;
      }
    }
    node_put(n, at, sep);
    node = parent;
  }
  if (root_written) return kIdxOk;
  return node_write(h, n, node);
}

// For an insertion in rising order: when the entry (key, record) of a
// single part belongs right after the one the file's insertion hint names,
// the leaf goes into the work area, the path of the descent that found it
// into g_engine.path and index's cursor where a descent from the root would
// leave it, and the result points at the entry the new one goes before (the
// used end when none), as tree_descend's does. Null when the hint does not
// serve; the caller then descends.
//
// The descent it stands for would go the same way: every entry it passed
// at each level is below the hint's entry and so below the new one, the
// entry it stopped at is not below the bound and so not below the new one
// either, and in the leaf the next entry is above the new one (or, at the
// leaf's end, the right neighbour does not begin below it, which is where
// a descent looks then).
std::uint8_t* hinted_place(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record) {
  OpenFile* f = h->open_file;
  InsertHint& hint = f->insert;
  if (h->mode != kIdxModeExclusive || hint.index != index || hint.changes != f->node_changes) return nullptr;
  const std::uint8_t* leaf;
  if (node_view(h, hint.node, &leaf) != kIdxOk) return nullptr;
  if (entry_compare(leaf + hint.offset, key, record, kLastPart) >= 0) return nullptr;
  if (hint.bounded && entry_compare(hint.bound, key, record, kLastPart) < 0) return nullptr;
  const int pos = hint.pos + 1;
  const int off = hint.offset + 1 + leaf[hint.offset];
  if (pos < node_count(leaf)) {
    if (entry_compare(leaf + off, key, record, kLastPart) <= 0) return nullptr;
  } else if (const int next = node_next(leaf); next != -1) {
    const std::uint8_t* right;
    if (node_view(h, next, &right) != kIdxOk || node_level(right) != 0) return nullptr;
    if (node_count(right) > 0 && entry_compare(right + kNodeHeaderSize, key, record, kLastPart) < 0) return nullptr;
    // The right neighbour's buffer may have been the leaf's.
    if (node_view(h, hint.node, &leaf) != kIdxOk) return nullptr;
  }
  std::memcpy(g_engine.node, leaf, kBlockSize);
  std::memcpy(g_engine.path, hint.path, sizeof g_engine.path);
  h->cursor_node[index] = static_cast<std::int16_t>(hint.node);
  h->cursor_position[index] = static_cast<std::int16_t>(pos);
  h->cursor_between[index] = 0;
  return g_engine.node + off;
}

// One entry (one part) into the tree. ascending: the caller inserts in
// rising order, and a single-part entry may go where the insertion hint
// says; the hint is kept after an insertion that split nothing.
std::int16_t entry_insert(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record, std::uint8_t part,
                          const std::uint8_t* payload, int length, int type, bool ascending = false) {
  InsertHint& hint = h->open_file->insert;
  ascending = ascending && part == kLastPart && h->mode == kIdxModeExclusive;
  std::uint8_t* p = ascending ? hinted_place(h, index, key, record) : nullptr;
  const bool hinted = p != nullptr;
  if (!hinted) {
    hint.index = -1;
    std::int16_t error;
    p = tree_descend(h, index, key, record, part, &error, ascending ? &hint : nullptr);
    if (p == nullptr) return error;
  }
  int node = h->cursor_node[index];
  int pos = h->cursor_position[index];
  bool removed = false;
  if ((part & 0x7F) == 0 && type != kPlain) {
    bool exists = pos < node_count(g_engine.node) && entry_compare(p, key, record, part) == 0;
    if (!exists && type == kReplace) return kIdxNotFound;
    if (exists && type == kNewOnly) return kIdxNotFound;
    if (exists) {
      removed = true;
      bool went_on;
      if (entry_remove(h, index, pos, node, &went_on) != kIdxOk) return kIdxWriteFailed;
      if (went_on || h->cursor_node[index] != node) {
        std::int16_t r = node_read(h, g_engine.node, node);
        if (r != kIdxOk) return r;
      }
    }
  }
  std::uint8_t e[kIdxEntryCopy];
  int k = static_cast<int>(std::strlen(reinterpret_cast<const char*>(key)));
  e[0] = static_cast<std::uint8_t>(k + 6 + length);
  std::memcpy(e + 1, key, static_cast<std::size_t>(k + 1));
  put32(e + 1 + k + 1, record);
  e[1 + k + 5] = part;
  if (length > 0) std::memcpy(e + 1 + k + 6, payload, static_cast<std::size_t>(length));
  if (ascending && !hinted) std::memcpy(hint.path, g_engine.path, sizeof hint.path);
  bool split = false;
  // Where e goes, unless an entry was removed before it.
  const int at = removed ? -1 : static_cast<int>(p - g_engine.node);
  std::int16_t r = leaf_insert(h, index, e, pos, at, node, &split);
  h->cursor_between[index] = 0;
  if (ascending && r == kIdxOk && !split && !removed) {
    hint.index = index;
    hint.node = node;
    hint.pos = pos;
    hint.offset = at;
    hint.changes = h->open_file->node_changes;
  } else {
    hint.index = -1;
  }
  return r;
}

}  // namespace

std::int16_t spares_ensure(IndexHandle* h) {
  std::memset(g_engine.zero, 0, sizeof g_engine.zero);
  std::int16_t r = kIdxOk;
  bool added = false;
  // A file whose writes wait for its close gets its spare nodes there too
  // (spares_write): until then nothing is on the disk to be kept sound, and
  // a node handed out now is written before it anyway.
  const bool at_close = h->write_policy == kIdxWriteCreating;
  while (h->extent - h->next_node < h->height + 1 && h->extent < kMaxNode) {
    if (!at_close) {
      r = block_write(h->file, g_engine.zero, h->extent);
      if (r != kIdxOk) break;
      h->open_file->extent_written = h->extent + 1;
    }
    ++h->extent;
    added = true;
  }
  if (added) h->header_dirty = 1;
  if (added && h->write_policy == kIdxWriteThrough && r == kIdxOk) r = header_write(h);
  h->write_error = r;
  return r;
}

std::int16_t spares_write(IndexHandle* h) {
  OpenFile* f = h->open_file;
  // The nodes handed out below next_node are written with their bytes.
  const int from = f->extent_written > h->next_node ? f->extent_written : h->next_node;
  if (from >= h->extent) return kIdxOk;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(h->extent - from) * kBlockSize, 0);
  std::int16_t r = block_write_run(h->file, zeros.data(), from, h->extent - from);
  if (r == kIdxOk) f->extent_written = h->extent;
  return r;
}

std::int16_t payload_insert(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                            int length, int type, bool ascending) {
  if (update_begin(h) != kIdxOk) return kIdxHeaderLockFailed;
  std::uint8_t pkey[kPrefixedKey];
  int max_text = index == kIdxLockIndex ? kIdxMaxKeyText + 1 : kIdxMaxKeyText;
  if (index < kIdxFirstIndex || index > kIdxLastIndex || length < 0 || length > kIdxMaxPayload ||
      (length > 0 && data == nullptr) || !prefixed_key(pkey, index, key, max_text)) {
    std::int16_t e = update_end(h);
    return e != kIdxOk ? e : kIdxBadArgument;
  }
  record_lock_drop_before_move(h, index);
  h->write_error = 0;
  std::int16_t r;
  if (length == 0) {
    r = entry_insert(h, index, pkey, record, kLastPart, nullptr, 0, type, ascending);
    std::int16_t e = update_end(h);
    if (e != kIdxOk && r != kIdxWriteFailed) r = e;
    return r;
  }
  int k = static_cast<int>(std::strlen(reinterpret_cast<const char*>(pkey)));
  int per_part = kPartBytesBase - k;
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  int done = 0;
  int parts = 0;
  r = kIdxOk;
  while (done < length) {
    int n = length - done < per_part ? length - done : per_part;
    std::uint8_t part = static_cast<std::uint8_t>(parts | (done + n == length ? kLastPart : 0));
    r = entry_insert(h, index, pkey, record, part, bytes + done, n, parts == 0 ? type : kPlain, ascending);
    done += n;
    ++parts;
    if (r != kIdxOk || h->write_error != kIdxOk) break;
  }
  if (r == kIdxOk && h->write_error != kIdxOk) r = h->write_error;
  if (r == kIdxOk && parts > 1) {
    for (int i = 1; i < parts; ++i)
      if (step_back(h, index) != kIdxOk) break;
  }
  h->write_error = r;
  if (r == kIdxShortWrite) {
    std::int16_t d = delete_by_key(h, index, pkey, record);
    if (d != kIdxOk && d != kIdxNotFound) r = d;
  }
  std::int16_t e = update_end(h);
  return e != kIdxOk ? e : r;
}

}  // namespace isam

using namespace isam;

std::int16_t idx_insert(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                        int length) {
  if (!handle_valid(h)) return kIdxNotOpen;
  h->index_number = static_cast<std::int16_t>(index);
  return h->status = payload_insert(h, index, key, record, data, length, kNewOnly);
}

std::int16_t idx_insert_ascending(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                                  int length) {
  if (!handle_valid(h)) return kIdxNotOpen;
  h->index_number = static_cast<std::int16_t>(index);
  return h->status = payload_insert(h, index, key, record, data, length, kNewOnly, true);
}

std::int16_t idx_insert_unique(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                               int length) {
  if (!handle_valid(h)) return kIdxNotOpen;
  if (update_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  std::uint8_t pkey[kPrefixedKey];
  std::int16_t r;
  if (index < kIdxFirstIndex || index > kIdxLastIndex || !prefixed_key(pkey, index, key)) {
    r = kIdxBadArgument;
  } else {
    // The smallest record number, so that a key text stored only under
    // negative record numbers is seen too.
    r = find_prefixed(h, index, pkey, INT32_MIN, nullptr, 0);
    if (r == kIdxOk || r == kIdxGreaterRecord)
      r = kIdxNotFound;
    else if (r == kIdxGreaterKey || r == kIdxNotFound)
      r = payload_insert(h, index, key, record, data, length, kPlain);
  }
  std::int16_t e = update_end(h);
  return h->status = (e != kIdxOk ? e : r);
}
