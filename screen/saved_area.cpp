// Saving and restoring rectangles of the screen.
#include "screen/saved_area.h"

#include <cstdlib>
#include <cstring>

#include "screen/screen_output.h"

namespace {

// Copies a rectangle of screen_copy into allocated cells and later writes it back through say_at.
// A successful area_save makes the SavedArea owner of its cells until area_free; area_restore
// leaves them in place. A cell holds the character in its low byte and the attribute in its high
// byte.
AreaAllocator allocate = nullptr;

}  // namespace

void area_set_allocator(AreaAllocator allocator) { allocate = allocator; }

int16_t area_save(SavedArea* area, int top, int left, int height, int width) {
  if (top < 1 || left < 1 || height < 1 || width < 1 || top + height - 1 > kScreenRows ||
      left + width - 1 > kScreenCols)
    return 0;
  size_t size = static_cast<size_t>(height) * static_cast<size_t>(width) * sizeof(uint16_t);
  auto* cells = static_cast<uint16_t*>(allocate != nullptr ? allocate(size) : std::malloc(size));
  // Area is still unchanged here, so a result of 0 leaves nothing new to free.
  if (cells == nullptr) return 0;
  area->top = static_cast<int8_t>(top);
  area->left = static_cast<int8_t>(left);
  area->height = static_cast<int8_t>(height);
  area->width = static_cast<int8_t>(width);
  area->cells = cells;
  for (int r = 0; r < height; ++r)
    std::memcpy(cells + r * width, screen_copy + (top - 1 + r) * kScreenCols + (left - 1),
                static_cast<size_t>(width) * sizeof(uint16_t));
  return 1;
}

void area_restore(const SavedArea* area) {
  if (area->cells == nullptr) return;
  Byte text[1 + kScreenCols];
  Byte attr[3] = {2, 0x1B, 0};
  for (int r = 0; r < area->height; ++r) {
    const uint16_t* row = area->cells + r * area->width;
    int start = 0;
    while (start < area->width) {
      Byte attribute = static_cast<Byte>(row[start] >> 8);
      int end = start;
      // Neighbouring cells of one attribute go out as one counted string: attributes 07h 07h 70h
      // give a run of two at left and a run of one at left + 2.
      while (end < area->width && static_cast<Byte>(row[end] >> 8) == attribute) {
        text[1 + end - start] = static_cast<Byte>(row[end] & 0xFF);
        ++end;
      }
      text[0] = static_cast<Byte>(end - start);
      attr[2] = attribute;
      say_at(text, area->top + r, area->left + start, attr);
      start = end;
    }
  }
}

void area_free(SavedArea* area) {
  // Cells of a test allocator come from malloc as well.
  std::free(area->cells);
  // Null makes a later area_restore or second area_free do nothing.
  area->cells = nullptr;
}
