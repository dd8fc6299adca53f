// Large blocks over anonymous mappings, aligned to the huge page size so
// that the system can back them with huge pages.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

#include "platform/files.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t round_up(std::size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* large_memory_reserve(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  const std::size_t size = round_up(bytes);
  // One huge page more than needed, then the unaligned ends are given back.
  file_count_system_call();
  void* m = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::size_t head = aligned - start;
  if (head > 0) {
    file_count_system_call();
    ::munmap(m, head);
  }
  const std::size_t tail = kHugePage - head;
  if (tail > 0) {
    file_count_system_call();
    ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  }
  file_count_system_call();
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only: its failure changes nothing
  return reinterpret_cast<void*>(aligned);
}

void large_memory_release(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  file_count_system_call();
  ::munmap(block, round_up(bytes));
}
