// Inside the engine: the engine-wide work areas, the node cache, block I/O,
// the read and update brackets, and the tree walks shared by search,
// insertion, deletion and the record-lock table. Not for callers of the
// engine; they use isam/isam.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "isam/format.h"
#include "isam/isam.h"
#include "isam/open_file.h"

namespace isam {

// Index byte, the longest text a cursor holds (a lock entry's 100 bytes: the
// locked index byte and 99 of key text; 101 cut from a damaged entry), a
// successor byte appended by a step, NUL.
inline constexpr int kPrefixedKey = 1 + (kIdxKeyTextBuffer - 1) + 1 + 1;

// One cached node. The buffers serve every open index file, each found
// through its file's record (OpenFile::slot) by node number. A buffer filled
// under an earlier generation of its file (the file's buffers were dropped
// since) is free.
struct alignas(64) CacheBuffer {
  OpenFile* owner;           // the file's record; null when free
  std::int16_t node;         // -1 when free
  std::int16_t dirty;        // 1 when newer than the file
  std::uint32_t generation;  // the owner's generation when the buffer was filled
  CacheBuffer* newer;        // most-recently-used order: towards the head, null there
  CacheBuffer* older;        // towards the tail, null there
  std::uint64_t used;        // when last looked up; write-backs go in this order
  std::int8_t in_order;      // 1: its entries were found in rising order; 0: not; -1 not looked at since filled
  std::uint8_t block[kBlockSize];
};

// The work areas of the operation running now, one instance for all open
// files: nothing in them outlives the operation. What the engine keeps of a
// file between operations is in its OpenFile.
struct Engine {
  std::uint8_t node[kWorkAreaSize];   // the node being worked on
  std::uint8_t split[kWorkAreaSize];  // the right half of a node being split
  std::uint8_t zero[kWorkAreaSize];   // zeros, for spare nodes and new roots
  std::int16_t path[kMaxLevels];      // node passed at each branch level by the last descent
  std::int16_t io_error;              // code of the last block read or write
};
extern Engine g_engine;

// ---- handle ---------------------------------------------------------------
// Inline: every public operation asks it first.
inline bool handle_valid(const IndexHandle* h) {
  return h != nullptr && h->signature1 == 'V' && h->signature2 == 'A' && h->signature3 == 'L' &&
         h->signature4 == 'I' && h->signature5 == 'D' && h->signature6 == 'A' && h->signature7 == 'T' &&
         h->signature8 == 'E' && h->state == kIdxStateOpen;
}
void handle_set_signatures(IndexHandle* h);
// Key-text buffers pointed at, cursors reset, lock states 'U', depths 0.
void handle_prepare(IndexHandle* h);
// Clears the entry under the cursor: empty key, record 0, lengths 0.
void entry_clear(IndexHandle* h);
// Makes the entry (length byte at p) the one under index's cursor: copy,
// key pointer (at the index byte), record, part; cursor's logical face.
void entry_set_current(IndexHandle* h, int index, const std::uint8_t* p);
// Cursor's logical face from an entry, or emptied (p null).
void cursor_set_logical(IndexHandle* h, int index, const std::uint8_t* p);
// Builds index byte + key text (at most max_text bytes) + NUL into a
// kPrefixedKey buffer; false when the text is longer.
bool prefixed_key(std::uint8_t* out, int index, const char* key, int max_text = kIdxMaxKeyText);
// The cursor's key text with its index byte in front.
void cursor_prefixed_key(const IndexHandle* h, int index, std::uint8_t* out);

// ---- block I/O, header and nodes through the cache (block_io.cpp) ------------
// Block b of the file is at offset 1024 * b: block 0 the header block, node n
// block n + 1. Every block and header write of the engine goes through
// block_write and header_write.
std::int16_t block_read(FileHandle file, std::uint8_t* out, int node);
// Writes node (-1: the header block).
std::int16_t block_write(FileHandle file, const std::uint8_t* in, int node);
// Writes count blocks from in, nodes first .. first + count - 1, in one write.
std::int16_t block_write_run(FileHandle file, const std::uint8_t* in, int first, int count);
std::int16_t header_read(IndexHandle* h, std::uint8_t* out28);
std::int16_t header_write(IndexHandle* h);
// The busy marker at the end of the header block: read (*marked true when
// it is set; false too for a file too short to hold it), and cleared.
std::int16_t busy_marker_read(FileHandle file, bool* marked);
std::int16_t busy_marker_clear(FileHandle file);
// Takes the file's header into the handle's copies: root, height, next node,
// reserved counter and extent; header dirty cleared. A change counter other
// than the one the handle last saw means another program has written the
// file: the counter is taken and the file's cached nodes are dropped. 0;
// -5, -7, -9 as header_read; -30 when root and height cannot name a tree
// (the copies are then left as they were, and the cached nodes dropped as
// after any failure).
std::int16_t header_take(IndexHandle* h);
// Fills area with the node; -30 when it is not a sound node (a bad node
// number, a count over 150, entries past its end).
std::int16_t node_read(IndexHandle* h, std::uint8_t* area, int node);
// The same checks, but the node is left in its cache buffer: *out is valid
// until the next node read or write.
std::int16_t node_view(IndexHandle* h, int node, const std::uint8_t** out);
std::int16_t node_write(IndexHandle* h, const std::uint8_t* area, int node);

// ---- the node cache (node_cache.cpp) ------------------------------------------
// Its size comes from idx_cache_set_buffers, or else once from DIC_NODE_CACHE
// (isam.h). Room for the buffers is reserved at the first use; they are
// taken into use as the cache fills and kept until it is resized.

// Finds the file's node and makes it the most recently used buffer. On a
// miss (*hit false) the buffer is a new one while the cache is not full, else
// the least recently used one, which still holds its old node: the caller
// writes that back (cache_write_back) before cache_claim gives it the new one.
CacheBuffer* cache_lookup(OpenFile* file, int node, bool* hit);
// Makes b the clean buffer of the file's node; what it held before is forgotten.
void cache_claim(CacheBuffer* b, OpenFile* file, int node);
// The buffer whose bytes block is (as node_view gave them) becomes the most
// recently used, as a lookup that found it would have made it.
void cache_touch(const std::uint8_t* block);
// Whether the entries of the node whose bytes block is (as node_view gave
// them) rise strictly in key order; looked at once per filling or writing
// of its buffer.
// Inline once it was looked at.
bool cache_node_check_order(const std::uint8_t* block);
inline bool cache_node_in_order(const std::uint8_t* block) {
  const auto* b = reinterpret_cast<const CacheBuffer*>(block - offsetof(CacheBuffer, block));
  return b->in_order >= 0 ? b->in_order == 1 : cache_node_check_order(block);
}
// Frees b (a read into it failed).
void cache_forget(CacheBuffer* b);
// Marks b dirty and lists it for its file's next flush.
void cache_mark_dirty(CacheBuffer* b);
// Writes b to its file if it is dirty and not dropped: 0, or the write's code
// (b stays dirty).
std::int16_t cache_write_back(CacheBuffer* b);
// Writes back the dirty buffers of the file whose node numbers are at or
// above first_new (new_ones true: nodes handed out by the running update,
// in the order they were handed out) or below it (new_ones false: from the
// least recently used on, near the order they were changed in).
std::int16_t cache_flush_part(OpenFile* file, int first_new, bool new_ones);
// Frees every buffer of the file without writing it: its generation moves on.
void cache_drop(OpenFile* file);
// Writes every dirty buffer of the file, most recently used first, stopping
// at the first error; then cache_drop when every write succeeded. by_runs:
// in node order instead, each run of neighbouring nodes in one write, for a
// file nobody reads before it is closed.
std::int16_t cache_release(OpenFile* file, bool by_runs = false);

// ---- brackets (open.cpp) ----------------------------------------------------
std::int16_t header_lock(IndexHandle* h);
void header_unlock(IndexHandle* h);
// A read of an exclusive file needs no bracket: those are inline.
std::int16_t read_begin_shared(IndexHandle* h);
std::int16_t read_end_shared(IndexHandle* h);
inline std::int16_t read_begin(IndexHandle* h) { return h->mode != kIdxModeShared ? kIdxOk : read_begin_shared(h); }
inline std::int16_t read_end(IndexHandle* h) { return h->mode != kIdxModeShared ? kIdxOk : read_end_shared(h); }
std::int16_t update_begin(IndexHandle* h);
std::int16_t update_end(IndexHandle* h);

// ---- search (search.cpp) ----------------------------------------------------
// Descends to the leaf for (key, record, part), leaving the node in the work
// area and index's cursor on the first entry >= the request (or the leaf's
// end). Result: pointer to that entry in the work area (at the used end when
// none), null on damage or an I/O failure (its code in *error). route (when
// given) gets the bound of an insertion hint: the smallest branch entry the
// descent stopped at, or none when it took the last child everywhere.
std::uint8_t* tree_descend(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record,
                           std::uint8_t part, std::int16_t* error, InsertHint* route = nullptr);
std::int16_t seek_ge(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record, std::uint8_t part);
// One step of index's cursor. *in_order (when given) is set true when the
// step stayed in a leaf whose entries are known to rise: it moved past its
// origin without any need to compare.
std::int16_t step_forward(IndexHandle* h, int index, bool* in_order = nullptr);
std::int16_t step_back(IndexHandle* h, int index);
std::int16_t reread_current(IndexHandle* h, int index);
std::int16_t payload_read(IndexHandle* h, int index, void* buffer, int size);
// idx_find's body for an already checked handle, with a prefixed key.
std::int16_t find_prefixed(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record, void* data,
                           int size);
// Follows next links from the leaf in the work area to the first one with
// entries; on success the work area holds it and *node its number. -1 at the
// end of the tree; -30 on a looping or broken chain.
std::int16_t leaf_skip_forward(IndexHandle* h, int* node);
// Most steps a walk along one level may take before it counts as a loop.
int walk_limit(const IndexHandle* h);

// ---- the upper directory (upper_directory.cpp) ----------------------------------
// For a search in an exclusive file of four levels or more: the level-1
// node a descent from the root reaches for (key, record, part), found in the
// file's copy of level 2 (OpenFile::upper); -1 when the directory does not serve
// (shared file, fewer levels, a level 2 that does not read as sound), and
// the search then descends from the root.
int upper_directory_route(IndexHandle* h, const std::uint8_t* key, std::int32_t record, std::uint8_t part);
// On by default; a test turns it off to compare with descents from the root.
void upper_directory_enable(bool on);

// ---- insertion and deletion ----------------------------------------------------
// Makes sure the file has height + 1 spare nodes beyond the last one handed
// out, before a split pass takes some: written at once as zero blocks, or
// for a file whose writes wait for its close only counted, and written by
// spares_write at the close.
std::int16_t spares_ensure(IndexHandle* h);
// Writes the spare nodes that are only counted so far, in one write.
std::int16_t spares_write(IndexHandle* h);
// ascending: the caller inserts in rising order (idx_insert_ascending).
std::int16_t payload_insert(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                            int length, int type, bool ascending = false);
std::int16_t delete_by_key(IndexHandle* h, int index, const std::uint8_t* key, std::int32_t record);
// Removes the entry at ordinal pos of leaf `node` (in the work area) with
// all its parts; index's cursor then stands between entries, on pos - 1.
// 0, with *went_on true when the parts ran on into following leaves; or the
// code of the node write or read that failed (-30 a broken leaf chain).
std::int16_t entry_remove(IndexHandle* h, int index, int pos, int node, bool* went_on);

// ---- record locks (record_locks.cpp) --------------------------------------------
// Called by every read and update on index k before it moves the cursor;
// inline, since a lock is seldom held.
inline void record_lock_drop_before_move(IndexHandle* h, int k) {
  if (k >= kIdxFirstIndex && k <= kIdxLastIndex && h->record_lock_state[k] != kIdxLockFree && !h->lock_table_busy)
    record_lock_release(h, k);
}
// Deletes this slot's leftover lock entries (shared open).
std::int16_t record_locks_clean_slot(IndexHandle* h);

}  // namespace isam
