// The transducers' arena (transducer_arena.h): the replaced operator new
// and delete, and the arena they serve from while a transducer loads.
#include "dictionary/transducer_arena.h"

#if !defined(__SANITIZE_ADDRESS__)

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// One reservation of address space, touched only as far as it is used.
constexpr std::size_t kArenaSpace = std::size_t{1} << 32;

thread_local bool serving = false;
std::mutex arena_lock;
char* arena_base = nullptr;  // null until first used, or when the space could not be had
bool arena_failed = false;
std::size_t arena_used = 0;

// A block of the arena; null when the arena is spent or cannot be had.
void* arena_block(std::size_t size) {
  // An object's alignment divides its size: a size that is no multiple of
  // 16 needs no more than 8.
  const std::size_t rounded = (size + 7) & ~std::size_t{7};
  const std::size_t alignment = rounded % 16 == 0 ? 16 : 8;
  std::lock_guard<std::mutex> hold(arena_lock);
  if (arena_base == nullptr && !arena_failed) {
    void* space = ::mmap(nullptr, kArenaSpace, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) arena_failed = true; else arena_base = static_cast<char*>(space);
  }
  if (arena_base == nullptr) return nullptr;
  const std::size_t at = (arena_used + alignment - 1) & ~(alignment - 1);
  if (at + rounded > kArenaSpace) return nullptr;
  arena_used = at + rounded;
  return arena_base + at;
}

bool in_arena(const void* p) {
  const char* c = static_cast<const char*>(p);
  return arena_base != nullptr && c >= arena_base && c < arena_base + kArenaSpace;
}

void* allocate(std::size_t size) {
  if (serving) {
    if (void* p = arena_block(size == 0 ? 1 : size)) return p;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void release(void* p) noexcept {
  if (p == nullptr || in_arena(p)) return;
  std::free(p);
}

}  // namespace

extern "C" void dic_transducer_arena(bool on) { serving = on; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

#endif
