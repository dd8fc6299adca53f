/*
 * Runs the screen code in the test process on a headless console and plays a scripted user against
 * it. The run time starts once, and SetUp then resets console, screen, cursor and script before
 * each test. Whenever the program waits without a key, the idle callback takes the next step, runs
 * its check on the screen as it stands and types its keys. The step list and its index are shared
 * by that callback, script_user and script_left.
 */
#include "tests/screen/forms_fixture.h"

#include <memory>

#include "platform/console.h"
#include "platform/headless.h"
#include "runtime/program.h"
#include "screen/error_display.h"
#include "screen/screen_output.h"

namespace {

std::shared_ptr<std::vector<UserStep>> steps;
size_t next_step = 0;

}  // namespace

void forms_start() {
  static bool started = false;
  if (started) return;
  started = true;
  // The headless console is chosen before the run time starts.
  console_use_headless();
  char name[] = "forms_test";
  char* argv[] = {name, nullptr};
  screen_connect_runtime();
  runtime_start(1, argv, nullptr, nullptr);
}

std::string copy_row(int row) {
  std::string s;
  for (int c = 0; c < kScreenCols; ++c)
    s += static_cast<char>(screen_copy[(row - 1) * kScreenCols + c] & 0xFF);
  return s;
}

uint8_t copy_attr(int row, int col) {
  // Rows and columns count from 1; the attribute is the high byte of the cell, the character the
  // low one.
  return static_cast<uint8_t>(screen_copy[(row - 1) * kScreenCols + col - 1] >> 8);
}

std::vector<uint16_t> video_cells() {
  const uint16_t* v = console_video();
  return std::vector<uint16_t>(v, v + kScreenCells);
}

std::vector<uint16_t> copy_cells() { return std::vector<uint16_t>(screen_copy, screen_copy + kScreenCells); }

void draw_pattern() {
  for (int row = 1; row <= kScreenRows; ++row) {
    Byte text[1 + kScreenCols];
    // The first byte holds the length.
    text[0] = kScreenCols;
    for (int c = 0; c < kScreenCols; ++c) text[1 + c] = static_cast<Byte>('A' + (row + c) % 26);
    // Two attribute bytes follow their count; row 9 gives 0x10 * 1 + 9 = 0x19 as the second.
    const Byte attr[3] = {2, 0x1B, static_cast<Byte>(0x10 * (row % 8) + (row % 16))};
    say_at(text, row, 1, attr);
  }
}

void script_user(std::vector<UserStep> list) {
  steps = std::make_shared<std::vector<UserStep>>(std::move(list));
  next_step = 0;
  headless_on_idle([] {
    if (next_step >= steps->size()) {
      ADD_FAILURE() << "the program waits for a key the script does not give";
      headless_set_idle_limit(1);
      return;
    }
    // The index moves on before the check runs, so script_left no longer counts the current step.
    UserStep& step = (*steps)[next_step++];
    if (step.check) step.check();
    headless_type_ahead(step.keys);
  });
}

size_t script_left() { return steps ? steps->size() - next_step : 0; }

std::string forms_panel_file() { return FORMS_PANEL_FILE; }

void FormsTest::SetUp() {
  forms_start();
  headless_reset();
  screen_clear();
  cursor_set(1, 1);
  steps.reset();
  next_step = 0;
}

void FormsTest::TearDown() { headless_on_idle({}); }
