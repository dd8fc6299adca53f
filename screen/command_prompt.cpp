// external_command: the framed prompt of Ctrl-E.
#include "screen/command_prompt.h"

#include <cstring>

#include "platform/console.h"
#include "platform/shell_command.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"
#include "screen/saved_area.h"
#include "screen/screen_output.h"

namespace {

constexpr int kCommandMax = 128;
constexpr int kWindow = 67;

const Byte kFrameAttr[] = {2, 'C', 'B'};
const Byte kFieldAttr[] = {4, 'C', 'B', 'z', 'I'};

// The frame is drawn with double lines across and single ones down.  Code
// page 850 has no corner joining the two, so the double corners stand in.
void draw_frame() {
  Byte row[1 + kScreenCols];
  row[0] = kScreenCols;
  std::memset(row + 1, 0xCD, kScreenCols);  // ═
  row[1] = 0xC9;                            // ╔
  row[kScreenCols] = 0xBB;                  // ╗
  say_at(row, 21, 1, kFrameAttr);
  row[1] = 0xC8;            // ╚
  row[kScreenCols] = 0xBC;  // ╝
  say_at(row, 23, 1, kFrameAttr);
  std::memset(row + 1, ' ', kScreenCols);
  row[1] = 0xB3;  // │
  std::memcpy(row + 2, "Ejecutar:", 9);
  row[kScreenCols] = 0xB3;
  say_at(row, 22, 1, kFrameAttr);
}

void wait_any_key() {
  for (;;) {
    KeyEvent key = key_read();
    Byte kind = key[0];
    temp_release();
    if (kind != kKeyNone) return;
  }
}

// Runs the command with the terminal handed back, then the closing message
// and its key; on return the console has the terminal again.
void run_command(ConstCountedString command) {
  screen_clear();
  cursor_set(1, 1);
  console_suspend();
  bool on_terminal = !console_is_headless();
  if (on_terminal) shell_screen_clear();
  bool started = shell_command_run(command + 1, cs_len(command));
  if (!started) {
    message_line(" Error al ejecutar comando externo. Pulse una tecla.", "LBrIP");
    beep();
    beep();
  } else {
    message_line(" Pulse una tecla para continuar.", "McIP");
  }
  cursor_set(25, 79);
  if (on_terminal) {
    // The output stays on the handed-back terminal, under line 25.
    shell_screen_pause(&screen_copy[(kScreenRows - 1) * kScreenCols]);
    console_resume();
  } else {
    console_resume();
    wait_any_key();
  }
}

}  // namespace

void external_command() {
  int row = cursor_row, col = cursor_col;
  if (popup_busy) return;
  popup_busy = 1;
  SavedArea frame_area, screen_area;
  if (!area_save(&frame_area, 21, 1, 3, kScreenCols)) {
    popup_busy = 0;
    return;
  }
  draw_frame();
  if (!area_save(&screen_area, 1, 1, kScreenRows, kScreenCols)) {
    area_restore(&frame_area);
    area_free(&frame_area);
    popup_busy = 0;
    cursor_set(row, col);
    return;
  }
  // The command line lives here rather than in the scratch ring, which the
  // messages shown meanwhile keep turning over.
  Byte command[1 + 255] = {0};
  for (;;) {
    int16_t key = 0;
    field_edit(command, &key, 22, 12, kFieldAttr, kWindow, kCommandMax);
    if (key == kCodeEsc - 1 || key == kCodeEnd - 1) break;
    if (key == kCodeReturn - 1) {
      run_command(command);
      screen_clear();
      area_restore(&screen_area);
    } else {
      beep();
    }
  }
  area_free(&screen_area);
  area_restore(&frame_area);
  area_free(&frame_area);
  popup_busy = 0;
  cursor_set(row, col);
}
