// The IndexHandle's own bookkeeping: signatures, cursors, the entry under
// the cursor.
#include <cassert>
#include <cstring>

#include "isam/engine.h"

namespace isam {

void handle_set_signatures(IndexHandle* h) {
  h->signature1 = 'V';
  h->signature2 = 'A';
  h->signature3 = 'L';
  h->signature4 = 'I';
  h->signature5 = 'D';
  h->signature6 = 'A';
  h->signature7 = 'T';
  h->signature8 = 'E';
}

void handle_prepare(IndexHandle* h) {
  // Slot 0 is reset too, although the cursor functions below accept indexes from 1 only. Each
  // key_text pointer must be set here before cursor_take copies through it.
  for (int k = 0; k < kIdxCursors; ++k) {
    h->key_text[k] = h->key_text_buffers[k];
    h->key_text_buffers[k][0] = 0;
    h->record_lock_state[k] = kIdxLockFree;
    h->cursor_index[k] = -1;
    h->cursor_record[k] = 0;
    h->cursor_part[k] = 0;
    h->cursor_node[k] = -1;
    h->cursor_position[k] = -1;
    h->cursor_between[k] = 0;
  }
  h->lock_table_busy = 0;
  h->read_depth = 0;
  h->update_depth = 0;
  h->header_lock_state = kIdxLockFree;
  h->lock_slot = -1;
  h->header_dirty = 0;
  h->update_first_new = kMaxNode;
  h->root_pending = 0;
  h->status = 0;
  entry_clear(h);
}

void entry_clear(IndexHandle* h) {
  std::memset(h->entry_copy, 0, 8);
  h->key = reinterpret_cast<const char*>(h->entry_copy + 1);
  h->record_number = 0;
  h->data_length = 0;
  h->payload_total = 0;
  h->entry_length = 0;
}

namespace {

// The cursor's logical face from the entry e (at e.p).
void cursor_take(IndexHandle* h, int index, const EntryView& e) {
  // Key text without its index byte: at most 99 bytes in a sound entry; a
  // longer one (only a damaged file holds it) is cut to the buffer.
  int n = e.key_length - 1;
  // The key must hold at least its index byte, as node_check ensures; otherwise n would be -1 and
  // turn into a huge copy size. The cut leaves one byte for the NUL.
  if (n > kIdxKeyTextBuffer - 1) n = kIdxKeyTextBuffer - 1;
  std::memcpy(h->key_text[index], e.p + 2, static_cast<std::size_t>(n));
  h->key_text[index][n] = 0;
  h->cursor_record[index] = e.record;
  h->cursor_part[index] = e.part;
}

}  // namespace

// Changes only text, record number and part; cursor_index, cursor_node and cursor_position stay as
// they were. A null p leaves the empty text with record 0 and part 0.
void cursor_set_logical(IndexHandle* h, int index, const std::uint8_t* p) {
  assert(index >= 1 && index < kIdxCursors);
  if (p == nullptr) {
    h->key_text[index][0] = 0;
    h->cursor_record[index] = 0;
    h->cursor_part[index] = 0;
    return;
  }
  cursor_take(h, index, entry_view(p));
}

void entry_set_current(IndexHandle* h, int index, const std::uint8_t* p) {
  assert(index >= 1 && index < kIdxCursors);
  const EntryView e = entry_view(p);
  std::memcpy(h->entry_copy, p + 1, static_cast<std::size_t>(e.length));
  // The key's own NUL came with the copy; this one ends the payload, if the buffer has a byte
  // left.
  if (e.length < kIdxEntryCopy) h->entry_copy[e.length] = 0;
  h->entry_length = static_cast<std::int16_t>(e.length);
  h->key = reinterpret_cast<const char*>(h->entry_copy);
  h->record_number = e.record;
  h->part = e.part;
  // Takes the index byte of the entry itself, which need not equal the slot: an entry of index 4
  // stored in slot 3 leaves 4 here.
  h->cursor_index[index] = p[1];
  cursor_take(h, index, e);
}

// The out buffer needs max_text + 2 bytes, for the index byte and the NUL. On false it holds only
// the index byte, without a NUL.
bool prefixed_key(std::uint8_t* out, int index, const char* key, int max_text) {
  out[0] = static_cast<std::uint8_t>(index);
  // Looking one byte past the limit tells a full key from a long one: with max_text 99, a text of
  // 99 gives 99 and passes, while any longer gives 100 and is refused. A null key counts as empty
  // text.
  const std::size_t n = key != nullptr ? strnlen(key, static_cast<std::size_t>(max_text) + 1) : 0;
  if (n > static_cast<std::size_t>(max_text)) return false;
  if (n > 0) std::memcpy(out + 1, key, n);
  out[1 + n] = 0;
  return true;
}

void cursor_prefixed_key(const IndexHandle* h, int index, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(index);
  std::size_t n = std::strlen(h->key_text[index]);
  // Puts back the index byte that cursor_take dropped; n + 1 brings the NUL along, so
  // entry_compare can take the result as its key.
  std::memcpy(out + 1, h->key_text[index], n + 1);
}

}  // namespace isam
