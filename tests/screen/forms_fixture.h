// The run time on the headless console for the forms tests, and a scripted
// user who looks at the screen each time the program waits for a key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Starts the headless console and the run time (once per process).
void forms_start();

// Row of screen_copy as its CP850 characters; attribute byte of a cell.
std::string copy_row(int row);
uint8_t copy_attr(int row, int col);
// The video memory the console shows, cell by cell.
std::vector<uint16_t> video_cells();
// screen_copy, cell by cell.
std::vector<uint16_t> copy_cells();

// Fills the screen with a pattern of texts and attributes, line 25 included.
void draw_pattern();

// One answer of the scripted user: when the program waits, check runs (it
// looks at the screen) and then keys are typed.
struct UserStep {
  std::function<void()> check;
  std::string keys;
};
// Installs the steps; the program's waits consume them in order.  After the
// last one, a wait that finds no key fails the test.
void script_user(std::vector<UserStep> steps);
// Steps not yet used.
size_t script_left();

// The path of the compiled test panel file.
std::string forms_panel_file();

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
