// Saved screen areas: a pop-up saves the rectangle it will cover from
// screen_copy, draws, and later restores the rectangle through say_at, so
// that the screen and its copy stay identical.  The cells belong to the
// caller's SavedArea and live until area_free.
#pragma once

#include <cstddef>
#include <cstdint>

struct SavedArea {
  int8_t top = 0;     // first row, 1-based
  int8_t left = 0;    // first column, 1-based
  int8_t height = 0;  // rows
  int8_t width = 0;   // columns (at most 80)
  uint16_t* cells = nullptr;  // height x width cells, row by row
};

// Copies the rectangle of screen_copy into newly allocated cells of area.
// 1 on success; 0 when the cells cannot be allocated or the rectangle does
// not lie wholly on the 80 x 25 screen (then area is left as it was).
int16_t area_save(SavedArea* area, int top, int left, int height, int width);

// Redraws the saved cells: each row in runs of equal attribute, one say_at
// per run.  The saved copy is kept.  An area without cells draws nothing.
void area_restore(const SavedArea* area);

// Releases the cells (harmless on an area without cells).
void area_free(SavedArea* area);

// Tests: the allocator the cells come from (nullptr: malloc), so that a lack
// of memory can be shown.
using AreaAllocator = void* (*)(std::size_t size);
void area_set_allocator(AreaAllocator allocator);
