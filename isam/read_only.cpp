// Read-only opening, re-reading a file another program changes, and the
// write-back mode of private working copies.
#include "isam/engine.h"
#include "platform/uncached_file.h"

using namespace isam;

std::int16_t idx_open_read_only(IndexHandle* h, const char* path) {
  if (h == nullptr || path == nullptr) return kIdxBadArgument;
  h->write_error = 0;
  h->state = kIdxStateClosed;
  FileHandle fd = file_open(path, FileAccess::kRead);
  if (fd < 0) return kIdxNotFound;
  // Read beside writers on other machines: no client cache is trusted.
  file_bypass_client_cache(fd);
  h->file = fd;
  handle_prepare(h);
  h->open_file = open_file_take(fd);
  h->mode = kIdxModeExclusive;
  std::int16_t r = header_take(h);
  if (r == kIdxOk) r = node_read(h, g_engine.node, h->root);
  if (r == kIdxOk && node_level(g_engine.node) != h->height - 1) r = kIdxDamaged;
  if (r != kIdxOk) {
    open_file_give_back(h->open_file);
    h->open_file = nullptr;
    file_close(fd);
    h->file = -1;
    h->write_error = r;
    return h->status = r;
  }
  handle_set_signatures(h);
  h->state = kIdxStateOpen;
  h->write_policy = kIdxWriteThrough;
  std::size_t n = 0;
  while (path[n] != 0 && n + 1 < sizeof h->file_name) {
    h->file_name[n] = path[n];
    ++n;
  }
  h->file_name[n] = 0;
  return h->status = kIdxOk;
}

std::int16_t idx_forget_cache(IndexHandle* h) {
  if (!handle_valid(h)) return kIdxNotOpen;
  // Another program may have rewritten nodes without moving the header's
  // change counter (an exclusive opener writes its nodes through): every
  // cached node goes, whatever the header says.
  cache_drop(h->open_file);
  handle_prepare(h);
  return h->status = header_take(h);
}

std::int16_t idx_defer_writes(IndexHandle* h) {
  if (!handle_valid(h)) return kIdxNotOpen;
  if (h->mode != kIdxModeExclusive) return h->status = kIdxBadArgument;
  h->write_policy = kIdxWriteCreating;
  return h->status = kIdxOk;
}

std::int16_t idx_write_header(IndexHandle* h) {
  if (!handle_valid(h)) return kIdxNotOpen;
  if (!h->header_dirty) return kIdxOk;
  return h->status = header_write(h) == kIdxOk ? kIdxOk : kIdxWriteFailed;
}

std::int16_t idx_discard_changes(IndexHandle* h) {
  if (!handle_valid(h)) return kIdxNotOpen;
  cache_drop(h->open_file);
  for (int k = 0; k < kIdxCursors; ++k) {
    h->cursor_index[k] = -1;
    h->cursor_record[k] = 0;
    h->cursor_part[k] = 0;
    h->cursor_node[k] = -1;
    h->cursor_position[k] = -1;
    h->cursor_between[k] = 0;
  }
  h->root_pending = 0;
  entry_clear(h);
  return h->status = header_take(h);
}
