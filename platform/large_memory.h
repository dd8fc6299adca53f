// Large blocks of memory taken straight from the system. Pages cost nothing
// until first touched, and the block is backed by huge pages where the
// system offers them, so that reads scattered over it miss the address
// translation caches less often.
#pragma once

#include <cstddef>

// A zeroed block of at least bytes, aligned to 64; null when the system
// refuses it.
void* large_memory_reserve(std::size_t bytes);
// Gives back a block from large_memory_reserve, with the same size.
void large_memory_release(void* block, std::size_t bytes);
