// The user-break handler.
#include "screen/user_break.h"

#include <cstring>

#include "platform/signals.h"
#include "runtime/program.h"
#include "screen/hotkeys.h"
#include "screen/keyboard.h"
#include "screen/saved_area.h"
#include "screen/screen_output.h"

namespace {

bool connected = false;
bool handling = false;

constexpr char kQuestion[] = "Interrumpido por el usuario. C-Continuar  T-Terminar";

Byte wait_character() {
  for (;;) {
    KeyEvent key = key_read();
    Byte kind = key[0], ch = key[1];
    temp_release();
    if (kind == kKeyChar) return ch;
  }
}

void user_break_handler() {
  handling = true;  // further Ctrl-C is ignored until the answer
  SavedArea screen;
  bool saved = area_save(&screen, 1, 1, kScreenRows, kScreenCols) != 0;
  Byte line[1 + kScreenCols - 1];
  line[0] = kScreenCols - 1;
  std::memset(line + 1, ' ', kScreenCols - 1);
  std::memcpy(line + 1, kQuestion, sizeof kQuestion - 1);
  // Length 2 with 0x1B first makes say_at take the last byte as the attribute itself, not as
  // letters.
  const Byte attr[3] = {2, 0x1B, static_cast<Byte>(colour_mode ? 0xCF : 0xF0)};
  say_at(line, 25, 2, attr);
  // Copied first because cursor_set overwrites both globals.
  int row = cursor_row, col = cursor_col;
  cursor_set(25, 77);
  Byte answer = wait_character();
  cursor_set(row, col);
  if (saved) {
    area_restore(&screen);
    area_free(&screen);
  }
  if (answer == 't' || answer == 'T') {
    screen_clear();
    program_exit(100);
  }
  handling = false;
}

}  // namespace

void user_break_connect() {
  break_connect(true);
  connected = true;
}

void user_break_poll() {
  if (!connected) user_break_connect();
  if (!break_take()) return;
  // Tested after break_take, so a Ctrl-C during the question is used up and does not ask again.
  if (handling) return;
  user_break_handler();
}
