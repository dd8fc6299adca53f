// The record-lock table: programs sharing a file lock the entry under one of
// their cursors by putting a lock entry into index 17 of the same file,
// tagged with their lock slot. The key of a lock entry is the byte k (the
// locked entry's index) followed by the locked entry's key text; its record
// number is the locked entry's; its 2-byte payload the owner's slot. An
// owner whose slot byte is free again has gone away: its locks are stale and
// whoever meets them removes them.
#include <cstring>

#include "isam/engine.h"
#include "isam/lock_bytes.h"

namespace isam {

namespace {

// What an index-17 call changes in the handle besides index 17's cursor;
// kept around every record-lock operation.
struct SavedRequest {
  std::int16_t index_number;
  const char* key;
  std::int32_t record_number;
  void* data;
  std::int16_t data_length;
  std::int16_t payload_total;
  std::int16_t part;
  std::int16_t entry_length;
  std::int16_t busy;
  std::uint8_t entry_copy[kIdxEntryCopy];
};

void save(const IndexHandle* h, SavedRequest* s) {
  s->index_number = h->index_number;
  s->key = h->key;
  s->record_number = h->record_number;
  s->data = h->data;
  s->data_length = h->data_length;
  s->payload_total = h->payload_total;
  s->part = h->part;
  s->entry_length = h->entry_length;
  s->busy = h->lock_table_busy;
  std::memcpy(s->entry_copy, h->entry_copy, sizeof s->entry_copy);
}

void restore(IndexHandle* h, const SavedRequest* s) {
  h->index_number = s->index_number;
  h->key = s->key;
  h->record_number = s->record_number;
  h->data = s->data;
  h->data_length = s->data_length;
  h->payload_total = s->payload_total;
  h->part = s->part;
  h->entry_length = s->entry_length;
  h->lock_table_busy = s->busy;
  std::memcpy(h->entry_copy, s->entry_copy, sizeof s->entry_copy);
}

// Key text of k's current entry's lock entry: the byte k, then the text.
void lock_key_text(const IndexHandle* h, int k, char* out) {
  out[0] = static_cast<char>(k);
  std::size_t n = std::strlen(h->key_text[k]);
  std::memcpy(out + 1, h->key_text[k], n + 1);
}

bool on_entry(const IndexHandle* h, int k) { return h->cursor_index[k] == k && !h->cursor_between[k]; }

// Looks up k's lock entry. Result of the search (0 exact, with the owner's
// slot in *owner).
std::int16_t lock_find(IndexHandle* h, int k, int* owner) {
  char text[kIdxKeyTextBuffer + 1];
  lock_key_text(h, k, text);
  std::uint8_t pkey[kPrefixedKey + 1];
  // Only an entry of a damaged file has a key text too long to lock.
  if (!prefixed_key(pkey, kIdxLockIndex, text, kIdxMaxKeyText + 1)) return kIdxDamaged;
  std::uint8_t slot[2] = {0, 0};
  std::int16_t r = find_prefixed(h, kIdxLockIndex, pkey, h->cursor_record[k], slot, 2);
  *owner = get16(slot);
  return r;
}

bool owner_gone(IndexHandle* h, int owner) {
  if (owner < 0 || owner >= kIdxLockSlots) return true;  // no program can hold such a slot
  return lock_byte_test(h->file, idx_lock_byte_of_slot(owner)) == kIdxOk;
}

std::int16_t check(IndexHandle* h, int k) {
  if (!handle_valid(h)) return kIdxNotOpen;
  if (k < kIdxFirstIndex || k > kIdxLastIndex) return kIdxBadArgument;
  return kIdxOk;
}

// The lock table's own entries are never locked: the lock entry of one
// would be found, and taken out again, through the very cursor whose entry
// it locks.
inline bool lock_table_itself(int k) { return k == kIdxLockIndex; }

// Runs work on the lock table inside an update bracket, with the handle's
// request state kept around it and the table marked busy (so moving a
// cursor of index 17 never releases a lock). The bracket's own failure wins
// over work's result.
template <typename Work>
std::int16_t in_lock_table(IndexHandle* h, Work work) {
  if (update_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  SavedRequest s;
  save(h, &s);
  h->lock_table_busy = 1;
  std::int16_t r = work();
  restore(h, &s);
  std::int16_t e = update_end(h);
  return h->status = (e != kIdxOk ? e : r);
}

}  // namespace

std::int16_t record_locks_clean_slot(IndexHandle* h) {
  std::uint8_t slot[2];
  std::int16_t r = idx_first(h, kIdxLockIndex, slot, 2);
  while (r == kIdxOk) {
    if (get16(slot) == h->lock_slot) {
      r = idx_delete_current(h, kIdxLockIndex);
      if (r != kIdxOk) break;
    }
    r = idx_next(h, kIdxLockIndex, slot, 2);
  }
  return r == kIdxNotFound ? kIdxOk : r;
}

}  // namespace isam

using namespace isam;

std::int16_t record_lock_test(IndexHandle* h, int k) {
  if (std::int16_t c = check(h, k)) return c;
  if (!on_entry(h, k)) return h->status = kIdxNoCurrent;
  if (lock_table_itself(k)) return h->status = kIdxNotLocked;
  if (h->mode != kIdxModeShared) return h->status = (h->record_lock_state[k] == kIdxLockFree ? kIdxNotLocked : kIdxLockedBySelf);
  if (h->record_lock_state[k] == kIdxLockHeld) return h->status = kIdxLockedBySelf;
  return in_lock_table(h, [&] {
    int owner;
    std::int16_t r = lock_find(h, k, &owner);
    if (r == kIdxOk) {
      if (owner == h->lock_slot) return kIdxLockedBySelf;
      if (!owner_gone(h, owner)) return kIdxLockedByOther;
      r = idx_delete_current(h, kIdxLockIndex);
      return r == kIdxOk ? kIdxNotLocked : r;
    }
    return (r > 0 || r == kIdxNotFound) ? kIdxNotLocked : r;
  });
}

std::int16_t record_lock_release(IndexHandle* h, int k) {
  if (std::int16_t c = check(h, k)) return c;
  if (lock_table_itself(k)) return h->status = kIdxOk;
  if (h->mode != kIdxModeShared) {
    h->record_lock_state[k] = kIdxLockFree;
    return kIdxOk;
  }
  if (h->lock_table_busy) return kIdxOk;
  if (h->record_lock_state[k] == kIdxLockFree) {
    std::int16_t r = record_lock_test(h, k);
    return r == kIdxNotLocked ? kIdxOk : r;
  }
  if (h->cursor_index[k] != k) return h->status = kIdxNoCurrent;
  return in_lock_table(h, [&] {
    int owner;
    std::int16_t r = lock_find(h, k, &owner);
    if (r != kIdxOk) return r;
    if (owner != h->lock_slot) return kIdxLockedByOther;
    r = idx_delete_current(h, kIdxLockIndex);
    if (r == kIdxOk) h->record_lock_state[k] = kIdxLockFree;
    return r;
  });
}

std::int16_t record_lock_take(IndexHandle* h, int k) {
  if (std::int16_t c = check(h, k)) return c;
  if (lock_table_itself(k)) return h->status = kIdxBadArgument;
  if (!on_entry(h, k)) return h->status = kIdxNoCurrent;
  if (h->record_lock_state[k] == kIdxLockHeld) return h->status = kIdxOk;
  if (h->mode != kIdxModeShared) {
    h->record_lock_state[k] = kIdxLockHeld;
    return h->status = kIdxOk;
  }
  return in_lock_table(h, [&] {
    char text[kIdxKeyTextBuffer + 1];
    lock_key_text(h, k, text);
    std::uint8_t slot[2];
    put16(slot, h->lock_slot);
    std::int32_t record = h->cursor_record[k];
    std::int16_t r = payload_insert(h, kIdxLockIndex, text, record, slot, 2, 4);
    if (r == kIdxNotFound) {
      int owner;
      r = lock_find(h, k, &owner);
      if (r == kIdxOk && owner == h->lock_slot) {
        r = kIdxOk;  // already ours
      } else if (r == kIdxOk && owner_gone(h, owner)) {
        r = idx_delete_current(h, kIdxLockIndex);
        if (r == kIdxOk) r = payload_insert(h, kIdxLockIndex, text, record, slot, 2, 4);
      } else if (r == kIdxOk) {
        r = kIdxLockedByOther;
      }
    }
    if (r == kIdxOk) h->record_lock_state[k] = kIdxLockHeld;
    return r;
  });
}
