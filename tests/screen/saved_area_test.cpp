// Saved areas and the screen slots, with their error exits.
#include <cstdlib>

#include "platform/headless.h"
#include "screen/saved_area.h"
#include "screen/screen_output.h"
#include "screen/screen_slots.h"
#include "tests/screen/forms_fixture.h"
#include "tests/support/counted_text.h"

namespace {

// Checks that a saved rectangle, or a whole screen kept in a numbered slot, comes back cell for
// cell, and that bad requests are refused. The two levels fail differently: area_save returns 0
// and leaves cells null, while the slot functions end the program with exit code 33 or 34. This
// allocator, handed to area_set_allocator, forces the out-of-memory path in both.
void* no_memory(std::size_t) { return nullptr; }

TEST_F(FormsTest, AreaRestorePutsBackTheRectangleAndKeepsItsCopy) {
  draw_pattern();
  auto before = copy_cells();
  SavedArea area;
  // The corner is followed by height and width: rows 3 to 3 + 4 - 1 = 6, columns 5 to 5 + 70 - 1 =
  // 74.
  ASSERT_EQ(area_save(&area, 3, 5, 4, 70), 1);
  for (int row = 1; row <= 25; ++row) say_at(Counted(std::string(80, '#')), row, 1, Counted("Lr"));
  area_restore(&area);
  auto after = copy_cells();
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      int i = (row - 1) * 80 + col - 1;
      bool inside = row >= 3 && row <= 6 && col >= 5 && col <= 74;
      ASSERT_EQ(after[i], inside ? before[i] : uint16_t(0x4700 | '#')) << row << "," << col;
    }
  EXPECT_EQ(video_cells(), after);
  // Restored twice, the same cells.
  screen_clear();
  area_restore(&area);
  area_restore(&area);
  for (int col = 5; col <= 74; ++col) EXPECT_EQ(screen_copy[3 * 80 + col - 1], before[3 * 80 + col - 1]);
  area_free(&area);
  EXPECT_EQ(area.cells, nullptr);
  area_free(&area);  // harmless
}

TEST_F(FormsTest, AreaSaveRefusesWhatItCannotHold) {
  SavedArea area;
  area_set_allocator(no_memory);
  EXPECT_EQ(area_save(&area, 1, 1, 25, 80), 0);
  // The failing allocator is taken out here so that the refusals below come from the rectangles
  // alone.
  area_set_allocator(nullptr);
  EXPECT_EQ(area.cells, nullptr);
  // Rectangles not wholly on the screen.
  EXPECT_EQ(area_save(&area, 0, 1, 1, 80), 0);
  EXPECT_EQ(area_save(&area, 25, 1, 2, 80), 0);
  // 80 columns starting at column 2 would end at column 81.
  EXPECT_EQ(area_save(&area, 1, 2, 1, 80), 0);
  EXPECT_EQ(area_save(&area, 1, 1, 0, 80), 0);
  EXPECT_EQ(area.cells, nullptr);
}

TEST_F(FormsTest, SlotKeepsTheLatestScreenAndRestoresItAgain) {
  draw_pattern();
  screen_save_slot(2);
  say_at(Counted("second"), 1, 1, Counted("L"));
  auto second = copy_cells();
  screen_save_slot(2);  // the older copy is freed first
  screen_clear();
  screen_restore_slot(2);
  EXPECT_EQ(copy_cells(), second);
  screen_clear();
  screen_restore_slot(2);
  EXPECT_EQ(copy_cells(), second);
  EXPECT_EQ(video_cells(), second);
}

// The error exit waits for a key after its message.
void answer_error() { headless_type_when_waiting(" "); }

TEST_F(FormsTest, SlotNumbersOutsideOneToTenEndWithError33) {
  for (int k : {0, 11, -1}) {
    // The whole comma expression runs in a child process, so the key for the error exit has to be
    // queued inside it.
    EXPECT_EXIT((answer_error(), screen_save_slot(k)), ::testing::ExitedWithCode(33), "") << k;
    EXPECT_EXIT((answer_error(), screen_restore_slot(k)), ::testing::ExitedWithCode(33), "") << k;
  }
}

TEST_F(FormsTest, RestoringAnEmptySlotEndsWithError33) {
  EXPECT_EXIT((answer_error(), screen_restore_slot(5)), ::testing::ExitedWithCode(33), "");
}

TEST_F(FormsTest, NoMemoryForASlotEndsWithError34) {
  // The allocator is replaced only in the child process, so nothing has to be put back afterwards.
  EXPECT_EXIT((answer_error(), area_set_allocator(no_memory), screen_save_slot(3)),
              ::testing::ExitedWithCode(34), "");
}

}  // namespace
