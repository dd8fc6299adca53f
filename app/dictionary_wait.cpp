// The message line of a wait for the dictionary, drawn from the engine's
// lock-wait hook.
#include "app/dictionary_wait.h"

#include "app/library.h"
#include "screen/saved_area.h"

namespace {

constexpr char kWaitMessage[] =
    " El diccionario est\xA0 abierto en otro programa. Esperando...  Esc-Salir";
constexpr char kWaitAttribute[] = "LBz";  // bright white on blue: a notice, not an error
// Blanks in 07h: what a screen that nothing was written on shows.
constexpr char kBlankAttribute[] = "\x1B\x07";

struct Wait {
  bool shown = false;
  SavedArea line;  // line 25 as it was before the message
  int cursor_row = 0, cursor_col = 0;
};

Wait g_wait;

void show() {
  g_wait.shown = true;
  area_save(&g_wait.line, 25, 1, 1, 80);
  g_wait.cursor_row = cursor_row;
  g_wait.cursor_col = cursor_col;
  message_line(kWaitMessage, kWaitAttribute);
  cursor_set(25, 80);
}

// The saved line is all zero cells when nothing was ever written there
// (the screen copy starts so), or when it could not be saved.
bool line_was_blank() {
  if (g_wait.line.cells == nullptr) return true;
  for (int c = 0; c < 80; ++c)
    if (g_wait.line.cells[c] != 0) return false;
  return true;
}

bool escape_pressed() {
  bool escape = false;
  for (;;) {
    KeyEvent event = key_read();
    const Byte kind = event[0];
    if (kind == kKeySpecial && event[2] == kCodeEsc) escape = true;
    temp_release();
    if (kind == kKeyNone) return escape;
  }
}

bool still_waiting() {
  if (!g_wait.shown) show();
  if (escape_pressed()) {
    // Nothing is open that needs writing back: the table being opened is
    // not open yet, and the lock was never taken.
    screen_clear();
    program_exit(kExitLeftWhileWaiting);
  }
  return true;
}

void wait_over() {
  if (!g_wait.shown) return;
  if (line_was_blank())
    message_line("", kBlankAttribute);
  else
    area_restore(&g_wait.line);
  area_free(&g_wait.line);
  cursor_set(g_wait.cursor_row, g_wait.cursor_col);
  g_wait.shown = false;
}

}  // namespace

void dictionary_wait_connect() { lock_byte_set_wait_hook({still_waiting, wait_over}); }
