// Opening, creating and closing index files, and the locks that make
// sharing them safe (isam/lock_bytes.h): byte 0 for an exclusive opener,
// byte 1 (the header lock) around each operation of a shared opener, and one
// slot byte per shared opener for as long as it has the file open.
#include <cstring>

#include "isam/engine.h"
#include "isam/lock_bytes.h"
#include "platform/files.h"
#include "platform/uncached_file.h"

namespace isam {

namespace {

inline constexpr int kBusyReads = 5000;

// Waits while another program marks the file busy; a marker stuck for 5000
// reads is cleared.
std::int16_t busy_marker_wait(FileHandle file) {
  for (int i = 0; i < kBusyReads; ++i) {
    bool marked = false;
    if (busy_marker_read(file, &marked) != kIdxOk) return kIdxWriteFailed;
    if (!marked) return kIdxOk;
  }
  return busy_marker_clear(file) == kIdxOk ? kIdxOk : kIdxWriteFailed;
}

std::int16_t slot_take(IndexHandle* h) {
  for (int s = 0; s < kIdxLockSlots; ++s) {
    if (lock_byte_try(h->file, idx_lock_byte_of_slot(s)) == kIdxOk) {
      h->lock_slot = static_cast<std::int16_t>(s);
      return kIdxOk;
    }
  }
  return kIdxNotFound;
}

void copy_name(IndexHandle* h, const char* path) {
  std::size_t n = std::strlen(path);
  if (n >= sizeof h->file_name) n = sizeof h->file_name - 1;
  std::memcpy(h->file_name, path, n);
  h->file_name[n] = 0;
}

}  // namespace

std::int16_t header_lock(IndexHandle* h) {
  if (h->mode != kIdxModeShared || h->header_lock_state != kIdxLockFree) return kIdxOk;
  if (lock_byte_wait(h->file, kIdxLockByteHeader) != kIdxOk) return kIdxHeaderLockFailed;
  h->header_lock_state = kIdxLockHeld;
  if (header_take(h) != kIdxOk) {
    unlock_byte(h->file, kIdxLockByteHeader);
    h->header_lock_state = kIdxLockFree;
    return kIdxHeaderLockFailed;
  }
  return kIdxOk;
}

void header_unlock(IndexHandle* h) {
  if (h->mode != kIdxModeShared || h->header_lock_state == kIdxLockFree) return;
  unlock_byte(h->file, kIdxLockByteHeader);
  h->header_lock_state = kIdxLockFree;
}

std::int16_t read_begin_shared(IndexHandle* h) {
  if (h->mode != kIdxModeShared) return kIdxOk;
  if (header_lock(h) != kIdxOk) return kIdxHeaderLockFailed;
  ++h->read_depth;
  return kIdxOk;
}

std::int16_t read_end_shared(IndexHandle* h) {
  if (h->mode != kIdxModeShared) return kIdxOk;
  if (h->read_depth > 0) --h->read_depth;
  if (h->read_depth == 0 && h->update_depth == 0) header_unlock(h);
  return kIdxOk;
}

std::int16_t update_begin(IndexHandle* h) {
  if (header_lock(h) != kIdxOk) return kIdxHeaderLockFailed;
  if (h->update_depth == 0) h->update_first_new = h->next_node;
  ++h->update_depth;
  return kIdxOk;
}

std::int16_t update_end(IndexHandle* h) {
  if (h->update_depth > 0) --h->update_depth;
  if (h->update_depth > 0 || h->mode != kIdxModeShared) return kIdxOk;
  std::int16_t status = h->status;
  // The order keeps what a program stopped half-way leaves usable: the new
  // nodes (named by nothing on disk yet), then the header that hands them
  // out and may name a new root, then the old nodes that link to them.
  std::int16_t r = cache_flush_part(h->open_file, h->update_first_new, true);
  if (r == kIdxOk && h->header_dirty) r = header_write(h);
  if (r == kIdxOk) r = cache_flush_part(h->open_file, h->update_first_new, false);
  if (r == kIdxOk) h->root_pending = 0;
  if (r == kIdxOk) h->write_error = 0;
  if (h->read_depth == 0) header_unlock(h);
  h->status = status;
  return r;
}

}  // namespace isam

using namespace isam;

std::int16_t idx_open(IndexHandle* h, const char* path, char mode) {
  if (h == nullptr || path == nullptr || (mode != kIdxModeShared && mode != kIdxModeExclusive)) return kIdxBadArgument;
  h->write_error = 0;
  h->mode = mode;
  h->state = kIdxStateClosed;
  FileHandle fd = file_open(path, FileAccess::kReadWrite);
  if (fd < 0) return kIdxNotFound;
  while (mode == kIdxModeExclusive) {
    if (lock_byte_wait(fd, kIdxLockByteExclusive) != kIdxOk) {
      file_close(fd);
      return kIdxNotFound;
    }
    if (file_still_named(fd, path)) break;
    // While this program waited, the holder put a new index in the old
    // one's place (a compaction): the old file's lock guards nothing, the
    // file under the name is the one to wait for.
    file_close(fd);
    fd = file_open(path, FileAccess::kReadWrite);
    if (fd < 0) return kIdxNotFound;
  }
  bool header_locked = false;
  while (mode == kIdxModeShared) {
    if (busy_marker_wait(fd) != kIdxOk) {
      file_close(fd);
      return kIdxWriteFailed;
    }
    if (lock_byte_wait(fd, kIdxLockByteHeader) != kIdxOk) break;  // no locking to be had
    header_locked = true;
    if (file_still_named(fd, path)) break;
    // A program that had the file alone put a new index in its place while
    // this one waited for the header lock: the new file is the one to open.
    header_locked = false;
    file_close(fd);
    fd = file_open(path, FileAccess::kReadWrite);
    if (fd < 0) return kIdxNotFound;
  }
  h->file = fd;
  if (mode == kIdxModeShared) file_bypass_client_cache(fd);
  handle_prepare(h);
  h->open_file = open_file_take(fd);
  ++h->update_depth;
  if (h->mode == kIdxModeShared) {
    if (header_locked)
      h->header_lock_state = kIdxLockHeld;
    else
      h->mode = kIdxModeExclusive;  // no locking to be had: a single-user system
  }
  // An open that answers an error leaves nothing open behind it.
  auto fail = [&](std::int16_t code) {
    h->write_error = code;
    h->update_depth = 0;
    h->read_depth = 0;
    header_unlock(h);
    open_file_give_back(h->open_file);
    h->open_file = nullptr;
    file_close(fd);
    h->state = kIdxStateClosed;
    h->file = -1;
    return h->status = code;
  };
  std::int16_t r = header_take(h);
  if (r != kIdxOk) return fail(r);
  h->update_first_new = h->next_node;
  if (h->mode == kIdxModeShared && slot_take(h) != kIdxOk) return fail(kIdxNotFound);
  r = node_read(h, g_engine.node, h->root);
  if (r == kIdxOk && node_level(g_engine.node) != h->height - 1) r = kIdxDamaged;
  if (r != kIdxOk) return fail(r);
  handle_set_signatures(h);
  h->state = kIdxStateOpen;
  h->write_policy = h->mode == kIdxModeExclusive ? kIdxWriteThrough : kIdxWriteBack;
  copy_name(h, path);
  r = kIdxOk;
  if (h->mode == kIdxModeShared) r = record_locks_clean_slot(h);
  std::int16_t e = update_end(h);
  if (r == kIdxOk) r = e;
  if (r != kIdxOk) return fail(r);
  return h->status = kIdxOk;
}

std::int16_t idx_hold(IndexHandle* h) {
  if (!handle_valid(h)) return kIdxNotOpen;
  return read_begin(h);
}

std::int16_t idx_release(IndexHandle* h) {
  if (!handle_valid(h)) return kIdxNotOpen;
  return read_end(h);
}

std::int16_t idx_create(IndexHandle* h, const char* path, char mode) {
  if (h == nullptr || path == nullptr || (mode != kIdxModeShared && mode != kIdxModeExclusive)) return kIdxBadArgument;
  h->write_error = 0;
  h->mode = kIdxModeExclusive;
  h->state = kIdxStateClosed;
  if (file_exists(path)) return kIdxFileExists;
  // Made new, never through a file or link that appeared meanwhile.
  FileHandle fd = file_create_new(path);
  if (fd == -EEXIST) return kIdxFileExists;
  if (fd < 0) return kIdxNotFound;
  if (lock_byte_wait(fd, kIdxLockByteExclusive) != kIdxOk) {
    file_close(fd);
    file_delete(path);
    return kIdxNotFound;
  }
  h->file = fd;
  handle_prepare(h);
  h->open_file = open_file_take(fd);
  auto fail = [&](std::int16_t code) {
    h->write_error = code;
    open_file_give_back(h->open_file);
    h->open_file = nullptr;
    file_close(fd);
    file_delete(path);
    h->state = kIdxStateClosed;
    return code;
  };
  std::memset(g_engine.zero, 0, sizeof g_engine.zero);
  if (std::int16_t w = block_write(fd, g_engine.zero, -1); w != kIdxOk) return fail(w);
  h->root = 0;
  h->height = 1;
  h->next_node = 1;
  h->reserved_counter = 1;
  h->extent = 0;
  h->change_counter_seen = 0;
  h->write_policy = kIdxWriteCreating;
  copy_name(h, path);
  if (header_write(h) != kIdxOk) return fail(kIdxWriteFailed);
  if (spares_ensure(h) != kIdxOk) return fail(kIdxShortWrite);
  std::memset(g_engine.node, 0, kBlockSize);
  node_init(g_engine.node, 0, 0);
  if (node_write(h, g_engine.node, 0) != kIdxOk) return fail(kIdxWriteFailed);
  handle_set_signatures(h);
  h->state = kIdxStateOpen;
  h->header_dirty = 1;
  std::int16_t r = idx_close(h);
  if (r == kIdxOk) r = idx_open(h, path, mode);
  // A file that could not be finished, or not opened again, is not left
  // behind: a later create would take it for an existing file.
  if (r != kIdxOk) file_delete(path);
  return r;
}

std::int16_t idx_close(IndexHandle* h) {
  if (!handle_valid(h)) return kIdxNotOpen;
  if (update_begin(h) != kIdxOk) return h->status = kIdxHeaderLockFailed;
  for (int k = kIdxFirstIndex; k <= kIdxLastIndex; ++k) record_lock_release(h, k);
  h->write_error = 0;
  std::int16_t r = kIdxOk;
  if (h->header_dirty) r = header_write(h);
  const bool at_close = h->write_policy == kIdxWriteCreating;
  if (r == kIdxOk) r = cache_release(h->open_file, at_close);
  if (r == kIdxOk && at_close) r = spares_write(h);
  std::int16_t result = kIdxOk;
  if (r != kIdxOk) {
    h->write_error = r;
    result = kIdxWriteFailed;
  }
  std::int16_t e = update_end(h);
  if (result == kIdxOk && e != kIdxOk) return h->status = e;
  // Whatever could not be written is lost with the file.
  open_file_give_back(h->open_file);
  h->open_file = nullptr;
  if (h->mode == kIdxModeShared && h->lock_slot >= 0) unlock_byte(h->file, idx_lock_byte_of_slot(h->lock_slot));
  h->lock_slot = -1;
  if (file_close(h->file) != 0) return h->status = kIdxNotFound;
  h->state = kIdxStateClosed;
  h->file = -1;
  return h->status = result;
}
