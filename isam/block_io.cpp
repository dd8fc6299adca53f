// Block and header I/O: the only reads and writes of an index file's blocks
// and header, and nodes read and written through the node cache
// (node_cache.cpp). Shared openers write back at the end of each
// update; exclusive openers write every node through; while a file is being
// created its nodes stay dirty until the close.
#include <cstring>

#include "isam/engine.h"
#include "platform/files.h"

namespace isam {

Engine g_engine;

namespace {

std::int64_t node_offset(int node) { return static_cast<std::int64_t>(kBlockSize) * (node + 1); }

// Change check: has another program rewritten the header since this handle
// last looked? Exclusive openers and holders of the header lock need not ask.
bool header_changed(IndexHandle* h) {
  if (h->mode == kIdxModeExclusive || h->header_lock_state == kIdxLockHeld) return false;
  std::uint8_t buf[kHeaderSize];
  if (header_read(h, buf) != kIdxOk) return true;
  std::int32_t counter = get32(buf + kHdrChangeCounter);
  if (counter == h->change_counter_seen) return false;
  h->change_counter_seen = counter;
  return true;
}

}  // namespace

std::int16_t block_read(FileHandle file, std::uint8_t* out, int node) {
  long n = file_pread(file, out, kBlockSize, node_offset(node));
  std::int16_t r = n < 0 ? kIdxSeekFailed : n < kBlockSize ? kIdxShortRead : kIdxOk;
  g_engine.io_error = r;
  return r;
}

std::int16_t block_write(FileHandle file, const std::uint8_t* in, int node) {
  long n = file_pwrite(file, in, kBlockSize, node_offset(node));
  std::int16_t r = n < 0 ? kIdxWriteFailed : n < kBlockSize ? kIdxShortWrite : kIdxOk;
  g_engine.io_error = r;
  return r;
}

std::int16_t block_write_run(FileHandle file, const std::uint8_t* in, int first, int count) {
  const long size = static_cast<long>(kBlockSize) * count;
  long n = file_pwrite(file, in, static_cast<std::size_t>(size), node_offset(first));
  std::int16_t r = n < 0 ? kIdxWriteFailed : n < size ? kIdxShortWrite : kIdxOk;
  g_engine.io_error = r;
  return r;
}

std::int16_t header_read(IndexHandle* h, std::uint8_t* out28) {
  long n = file_pread(h->file, out28, kHeaderSize, 0);
  std::int16_t r = n < 0 ? kIdxSeekFailed : n < kHeaderSize ? kIdxShortRead : kIdxOk;
  if (r == kIdxOk && !header_signature_ok(out28)) r = kIdxNotIndexFile;
  g_engine.io_error = r;
  return r;
}

namespace {

// The one write of the header block's bytes: the header, and the busy
// marker at the block's end.
std::int16_t header_block_write(FileHandle file, const std::uint8_t* bytes, int size, int offset) {
  long n = file_pwrite(file, bytes, static_cast<std::size_t>(size), offset);
  std::int16_t r = n < 0 ? kIdxWriteFailed : n < size ? kIdxShortWrite : kIdxOk;
  g_engine.io_error = r;
  return r;
}

}  // namespace

std::int16_t header_write(IndexHandle* h) {
  // The counter moves even when the write then fails: a later write must
  // still look like a change to the other programs.
  h->change_counter_seen = static_cast<std::int32_t>(static_cast<std::uint32_t>(h->change_counter_seen) + 1u);
  IndexHeader hdr{h->root, h->height, h->next_node, h->reserved_counter, h->extent, h->change_counter_seen};
  std::uint8_t buf[kHeaderSize];
  header_encode(hdr, buf);
  const std::int16_t r = header_block_write(h->file, buf, kHeaderSize, 0);
  if (r == kIdxOk) h->header_dirty = 0;
  return r;
}

std::int16_t busy_marker_read(FileHandle file, bool* marked) {
  std::uint8_t word[2];
  const long n = file_pread(file, word, 2, kBusyMarkerOffset);
  *marked = n == 2 && static_cast<std::uint16_t>(get16(word)) == kBusyMarker;
  return n < 0 ? kIdxSeekFailed : kIdxOk;
}

// Two bytes inside one sector, written only over a marker that no program
// of this system sets (one of another program's, left stuck): the write
// cannot be met half done, and writing it again changes nothing.
std::int16_t busy_marker_clear(FileHandle file) {
  std::uint8_t word[2];
  put16(word, 0);
  return header_block_write(file, word, 2, kBusyMarkerOffset);
}

std::int16_t header_take(IndexHandle* h) {
  std::uint8_t buf[kHeaderSize];
  std::int16_t r = header_read(h, buf);
  IndexHeader hdr{};
  if (r == kIdxOk) {
    hdr = header_decode(buf);
    if (hdr.height < 1 || hdr.height > kMaxLevels || hdr.root < 0) r = kIdxDamaged;
  }
  if (r != kIdxOk) {
    // Without a sound header nothing cached of the file can be trusted.
    cache_drop(h->open_file);
    return r;
  }
  if (hdr.change_counter != h->change_counter_seen) {
    h->change_counter_seen = hdr.change_counter;
    cache_drop(h->open_file);
  }
  h->root = hdr.root;
  h->height = hdr.height;
  h->next_node = hdr.next_node;
  h->reserved_counter = hdr.reserved_counter;
  h->extent = hdr.extent;
  h->open_file->extent_written = hdr.extent;
  h->header_dirty = 0;
  return kIdxOk;
}

std::int16_t node_view(IndexHandle* h, int node, const std::uint8_t** out) {
  if (node < 0 || node > kMaxNode) return kIdxDamaged;
  if (header_changed(h)) cache_drop(h->open_file);
  bool hit;
  CacheBuffer* b = cache_lookup(h->open_file, node, &hit);
  if (!hit) {
    std::int16_t r = cache_write_back(b);
    if (r != kIdxOk) return r;
    cache_claim(b, h->open_file, node);
    r = block_read(h->file, b->block, node);
    if (r == kIdxOk && node_check(b->block) != nullptr) r = kIdxDamaged;
    if (r != kIdxOk) {
      cache_forget(b);
      return r;
    }
  }
  *out = b->block;
  return kIdxOk;
}

std::int16_t node_read(IndexHandle* h, std::uint8_t* area, int node) {
  const std::uint8_t* block;
  std::int16_t r = node_view(h, node, &block);
  if (r == kIdxOk) std::memcpy(area, block, kBlockSize);
  return r;
}

std::int16_t node_write(IndexHandle* h, const std::uint8_t* area, int node) {
  OpenFile* f = h->open_file;
  ++f->node_changes;
  if (node_level(area) >= 2) ++f->upper_changes;
  h->header_dirty = 1;
  if (node < 0 || node > kMaxNode) return kIdxDamaged;
  if (header_changed(h)) cache_drop(f);
  bool hit;
  CacheBuffer* b = cache_lookup(f, node, &hit);
  if (!hit) {
    std::int16_t r = cache_write_back(b);
    if (r != kIdxOk) return r;
    cache_claim(b, f, node);
  }
  std::memcpy(b->block, area, kBlockSize);
  b->in_order = -1;
  if (h->write_policy != kIdxWriteThrough) {
    cache_mark_dirty(b);
    return kIdxOk;
  }
  std::int16_t r = block_write(h->file, b->block, node);
  if (r == kIdxOk)
    b->dirty = 0;
  else
    cache_mark_dirty(b);  // a failed write-through stays dirty for a later retry
  return r;
}

}  // namespace isam
