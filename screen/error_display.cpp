#include "screen/error_display.h"

#include <cstdio>

#include "platform/console.h"
#include "runtime/program.h"
#include "screen/keyboard.h"
#include "screen/screen_output.h"

namespace {

// "  Error N. …" on line 25, a beep, then a key pressed after the message
// appeared; the screen is cleared after it.
void show_error(int number) {
  char text[kScratchSize];
  std::snprintf(text, sizeof text, "  Error %d. Pulse una tecla para volver al sistema.#", number);
  key_discard_typed_ahead();
  error_line(string_from_text(text));
  temp_release();
  cursor_set(25, 79);
  beep();
  key_wait_any();
  screen_clear();
}

// A fresh terminal does not still show the image, as a PC screen would:
// video memory gets it as well as the screen copy.
void load_resume_screen(const uint16_t* cells, int count) {
  uint16_t* video = console_video();
  for (int i = 0; i < count && i < kScreenCells; ++i) {
    screen_copy[i] = cells[i];
    video[i] = cells[i];
  }
}

}  // namespace

void screen_connect_runtime() {
  runtime_set_error_report(show_error);
  runtime_set_resume_screen(load_resume_screen);
}
