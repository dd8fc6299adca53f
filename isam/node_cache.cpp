// The node cache: buffers of 1024 bytes shared by every open index file, in
// one block reserved at the first use, found through the table of each
// file's record (OpenFile) indexed by node number. Once the cache is full
// they are kept in one most-recently-used list whose tail is the next
// victim; until then only their use stamps are kept, from which the list is
// built.
//
// Dropping a file's buffers (another program changed it, or it was closed)
// moves the file's generation on instead of visiting its buffers: a buffer
// filled under an older generation is free from then on, and is taken again
// when it reaches the tail. Dirty buffers are also listed per file, so that
// the write-back at the end of an update visits only those.
//
// The records of closed files are kept and taken again by the next files
// opened, a generation on: a buffer always has a record to point to.
#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "isam/engine.h"
#include "platform/environment.h"
#include "platform/large_memory.h"

namespace isam {

namespace {

struct Cache {
  int size = 0;  // buffers at most; 0 until first use
  int filled = 0;  // buffers taken into use so far
  // Room for `size` buffers, reserved at the first use; its pages are
  // touched as the cache fills. When the system refuses it, `fallback`.
  CacheBuffer* buffers = nullptr;
  bool reserved = false;
  std::vector<std::unique_ptr<OpenFile>> files;  // every record, in use or not
  // The most-recently-used list is only needed for choosing victims, so it
  // is built when the cache first fills (from the buffers' use stamps, the
  // same order) and kept from then on.
  bool listed = false;
  CacheBuffer* head = nullptr;      // most recently used
  CacheBuffer* tail = nullptr;      // least recently used: the next victim
  std::uint64_t clock = 0;
};

Cache g_cache;
CacheBuffer g_fallback[kIdxCacheMinBuffers];

std::uint32_t slot_of(const CacheBuffer* b) { return static_cast<std::uint32_t>(b - g_cache.buffers) + 1; }

int size_from_environment() {
  const char* v = env_get("DIC_NODE_CACHE");
  if (v == nullptr || *v == '\0') return kIdxCacheDefaultBuffers;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(v, &end, 10);
  if (*end != '\0') return kIdxCacheDefaultBuffers;
  if (errno == ERANGE) n = n < 0 ? kIdxCacheMinBuffers : kIdxCacheMaxBuffers;
  return static_cast<int>(std::clamp<long>(n, kIdxCacheMinBuffers, kIdxCacheMaxBuffers));
}

Cache& cache() {
  if (g_cache.size == 0) g_cache.size = size_from_environment();
  return g_cache;
}

bool live(const CacheBuffer* b) { return b->owner != nullptr && b->generation == b->owner->generation; }

void unlink(CacheBuffer* b) {
  Cache& c = g_cache;
  (b->newer ? b->newer->older : c.head) = b->older;
  (b->older ? b->older->newer : c.tail) = b->newer;
  b->newer = b->older = nullptr;
}

void push_head(CacheBuffer* b) {
  Cache& c = g_cache;
  b->older = c.head;
  b->newer = nullptr;
  (c.head ? c.head->newer : c.tail) = b;
  c.head = b;
}

void touch(CacheBuffer* b) {
  Cache& c = g_cache;
  b->used = ++c.clock;
  if (!c.listed || c.head == b) [[likely]]
    return;
  unlink(b);
  push_head(b);
}

// Lists every buffer, least recently used at the tail.
void build_list() {
  Cache& c = g_cache;
  std::vector<CacheBuffer*> all;
  all.reserve(static_cast<std::size_t>(c.filled));
  for (int i = 0; i < c.filled; ++i) all.push_back(&c.buffers[i]);
  std::sort(all.begin(), all.end(), [](const CacheBuffer* a, const CacheBuffer* b) { return a->used < b->used; });
  c.head = c.tail = nullptr;
  for (CacheBuffer* b : all) push_head(b);
  c.listed = true;
}

CacheBuffer* buffer_new() {
  Cache& c = g_cache;
  if (c.buffers == nullptr) {
    c.buffers = static_cast<CacheBuffer*>(large_memory_reserve(sizeof(CacheBuffer) * static_cast<std::size_t>(c.size)));
    c.reserved = c.buffers != nullptr;
    if (!c.reserved) {
      c.buffers = g_fallback;
      c.size = kIdxCacheMinBuffers;
    }
  }
  CacheBuffer* b = &c.buffers[c.filled++];
  b->node = -1;
  b->dirty = 0;
  b->owner = nullptr;
  b->generation = 0;
  b->in_order = -1;
  b->newer = b->older = nullptr;
  return b;
}

// Takes b out of its owner's table.
void disown(CacheBuffer* b) {
  if (b->owner != nullptr && b->owner->slot[static_cast<std::size_t>(b->node)] == slot_of(b))
    b->owner->slot[static_cast<std::size_t>(b->node)] = 0;
  b->owner = nullptr;
  b->node = -1;
  b->dirty = 0;
}

// The dirty buffers of f still awaiting their write-back, in no order.
std::vector<CacheBuffer*> dirty_of(OpenFile* f) {
  std::vector<CacheBuffer*> out;
  for (CacheBuffer* b : f->dirty)
    if (b->owner == f && live(b) && b->dirty) out.push_back(b);
  // A buffer written and dirtied again is listed twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Writes the buffers in order, stopping at the first error; then keeps on
// f's list only what is still dirty.
std::int16_t write_in_order(OpenFile* f, const std::vector<CacheBuffer*>& order) {
  std::int16_t r = kIdxOk;
  for (CacheBuffer* b : order) {
    r = cache_write_back(b);
    if (r != kIdxOk) break;
  }
  f->dirty = dirty_of(f);
  return r;
}

std::int16_t flush(OpenFile* f) {
  std::vector<CacheBuffer*> order = dirty_of(f);
  std::sort(order.begin(), order.end(), [](const CacheBuffer* a, const CacheBuffer* b) { return a->used > b->used; });
  return write_in_order(f, order);
}

// The longest run of neighbouring nodes written at once.
constexpr int kRunBlocks = 64;

std::int16_t flush_by_runs(OpenFile* f) {
  std::vector<CacheBuffer*> order = dirty_of(f);
  std::sort(order.begin(), order.end(), [](const CacheBuffer* a, const CacheBuffer* b) { return a->node < b->node; });
  std::vector<std::uint8_t> run(static_cast<std::size_t>(kRunBlocks) * kBlockSize);
  std::int16_t r = kIdxOk;
  for (std::size_t i = 0; i < order.size() && r == kIdxOk;) {
    std::size_t end = i + 1;
    while (end < order.size() && end - i < kRunBlocks && order[end]->node == order[end - 1]->node + 1) ++end;
    for (std::size_t k = i; k < end; ++k)
      std::memcpy(run.data() + (k - i) * kBlockSize, order[k]->block, kBlockSize);
    r = block_write_run(f->file, run.data(), order[i]->node, static_cast<int>(end - i));
    if (r == kIdxOk)
      for (std::size_t k = i; k < end; ++k) order[k]->dirty = 0;
    i = end;
  }
  f->dirty = dirty_of(f);
  return r;
}

}  // namespace

CacheBuffer* cache_lookup(OpenFile* f, int node, bool* hit) {
  const auto n = static_cast<std::size_t>(node);
  std::uint32_t s = n < f->slot.size() ? f->slot[n] : 0;
  CacheBuffer* b = s != 0 ? &g_cache.buffers[s - 1] : nullptr;
  if (b != nullptr) {
    // A search goes through the node from its start: ask for all of it at
    // once rather than one cache line after another.
    const char* p = reinterpret_cast<const char*>(b);
    for (std::size_t i = 0; i < sizeof(CacheBuffer); i += 64) __builtin_prefetch(p + i);
  }
  // A buffer leaves the table when it is claimed for another node, so one
  // found here is this node's; its generation tells whether it was dropped.
  *hit = b != nullptr && b->generation == f->generation;
  if (!*hit) {
    if (g_cache.filled < cache().size) {
      b = buffer_new();
    } else {
      if (!g_cache.listed) build_list();
      b = g_cache.tail;
    }
  }
  touch(b);
  return b;
}

void cache_claim(CacheBuffer* b, OpenFile* f, int node) {
  ++f->node_changes;
  // The file whose node the buffer held no longer has it where it was.
  if (b->owner != nullptr) ++b->owner->node_changes;
  disown(b);
  b->owner = f;
  b->generation = f->generation;
  b->in_order = -1;
  b->node = static_cast<std::int16_t>(node);
  const auto n = static_cast<std::size_t>(node);
  if (n >= f->slot.size()) {
    // Grown by halves at least, so that a file read from its start does not
    // grow it at every node.
    const std::size_t grown = std::max(n + 1, f->slot.size() + f->slot.size() / 2);
    f->slot.resize(std::min<std::size_t>(grown, kMaxNode + 1), 0);
  }
  f->slot[n] = slot_of(b);
}

namespace {

CacheBuffer* buffer_of(const std::uint8_t* block) {
  return reinterpret_cast<CacheBuffer*>(const_cast<std::uint8_t*>(block) - offsetof(CacheBuffer, block));
}

}  // namespace

void cache_touch(const std::uint8_t* block) { touch(buffer_of(block)); }

bool cache_node_check_order(const std::uint8_t* block) {
  CacheBuffer* b = buffer_of(block);
  if (b->in_order < 0) b->in_order = node_in_order(block) ? 1 : 0;
  return b->in_order == 1;
}

void cache_forget(CacheBuffer* b) {
  if (b->owner != nullptr) {
    ++b->owner->node_changes;
    ++b->owner->upper_changes;
  }
  disown(b);
}

void cache_mark_dirty(CacheBuffer* b) {
  if (b->dirty) return;
  b->dirty = 1;
  if (b->owner != nullptr) b->owner->dirty.push_back(b);
}

std::int16_t cache_write_back(CacheBuffer* b) {
  if (!b->dirty) return kIdxOk;
  if (!live(b)) {
    b->dirty = 0;  // dropped: not to be written
    return kIdxOk;
  }
  std::int16_t r = block_write(b->owner->file, b->block, b->node);
  if (r == kIdxOk) b->dirty = 0;
  return r;
}

std::int16_t cache_flush_part(OpenFile* f, int first_new, bool new_ones) {
  std::vector<CacheBuffer*> order;
  for (CacheBuffer* b : dirty_of(f))
    if ((b->node >= first_new) == new_ones) order.push_back(b);
  if (new_ones)
    std::sort(order.begin(), order.end(), [](const CacheBuffer* a, const CacheBuffer* b) { return a->node < b->node; });
  else
    std::sort(order.begin(), order.end(), [](const CacheBuffer* a, const CacheBuffer* b) { return a->used < b->used; });
  return write_in_order(f, order);
}

void cache_drop(OpenFile* f) {
  ++f->node_changes;
  ++f->upper_changes;
  ++f->generation;
  f->dirty.clear();
}

std::int16_t cache_release(OpenFile* f, bool by_runs) {
  std::int16_t r = by_runs ? flush_by_runs(f) : flush(f);
  if (r == kIdxOk) cache_drop(f);
  return r;
}

OpenFile* open_file_take(FileHandle fd) {
  OpenFile* f = nullptr;
  for (const auto& each : g_cache.files)
    if (!each->in_use) {
      f = each.get();
      break;
    }
  if (f == nullptr) {
    g_cache.files.push_back(std::make_unique<OpenFile>());
    f = g_cache.files.back().get();
  }
  // A record given back had its buffers dropped then; its counters go on
  // moving, so that nothing learnt of the earlier file can hold.
  f->file = fd;
  f->in_use = true;
  f->step = StepHint{};
  f->insert.index = -1;
  f->extent_written = 0;
  f->upper.root = -1;
  f->upper.usable = false;
  return f;
}

void open_file_give_back(OpenFile* f) {
  if (f == nullptr) return;
  cache_drop(f);
  f->file = -1;
  f->in_use = false;
}

}  // namespace isam

using namespace isam;

std::int16_t idx_cache_set_buffers(int buffers) {
  if (buffers < kIdxCacheMinBuffers || buffers > kIdxCacheMaxBuffers) return kIdxBadArgument;
  Cache& c = cache();
  for (const auto& f : c.files) {
    std::int16_t r = flush(f.get());
    if (r != kIdxOk) return r;
  }
  // Open files go on, with nothing cached: their tables name no buffer of
  // the block about to be released.
  for (const auto& f : c.files) {
    cache_drop(f.get());
    std::fill(f->slot.begin(), f->slot.end(), 0);
  }
  if (c.reserved) large_memory_release(c.buffers, sizeof(CacheBuffer) * static_cast<std::size_t>(c.size));
  c.buffers = nullptr;
  c.reserved = false;
  c.head = c.tail = nullptr;
  c.listed = false;
  c.filled = 0;
  c.size = buffers;
  return kIdxOk;
}

int idx_cache_buffers() { return cache().size; }
