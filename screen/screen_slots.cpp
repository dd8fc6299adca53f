// The screen slots.
#include "screen/screen_slots.h"

#include <cstdint>

#include "runtime/error_numbers.h"
#include "runtime/program.h"
#include "screen/saved_area.h"
#include "screen/screen_output.h"

namespace {

constexpr int kSlots = 10;

struct ScreenSlot {
  int16_t holds_screen = 0;
  SavedArea area;
};

ScreenSlot slots[kSlots];

}  // namespace

void screen_save_slot(int k) {
  if (k < 1 || k > kSlots) error_exit(kErrorSlotNumber);
  ScreenSlot& slot = slots[k - 1];
  // The flag falls together with the freed area and rises again only after area_save succeeds, so
  // a set flag means the area holds a copy.
  if (slot.holds_screen) {
    area_free(&slot.area);
    slot.holds_screen = 0;
  }
  if (!area_save(&slot.area, 1, 1, kScreenRows, kScreenCols)) error_exit(kErrorSlotMemory);
  slot.holds_screen = 1;
}

void screen_restore_slot(int k) {
  // The range test stands first so that slots is never indexed by a k outside 1..10.
  if (k < 1 || k > kSlots || !slots[k - 1].holds_screen) error_exit(kErrorSlotNumber);
  area_restore(&slots[k - 1].area);
}
