// F1 help and the help prompt line.
#include "screen/help.h"

#include <cstring>

#include "runtime/program.h"
#include "screen/hotkeys.h"
#include "screen/keyboard.h"
#include "screen/panel.h"
#include "screen/screen_output.h"

namespace {

int current_help_panel = 0;

}  // namespace

void help_set_panel(int n) { current_help_panel = n; }

void help_prompt_line(const char* text) {
  Byte line[1 + kScreenCols];
  size_t n = std::strlen(text);
  // Longer text is cut to the line; shorter text leaves the blanks set below.
  if (n > kScreenCols) n = kScreenCols;
  std::memset(line + 1, ' ', kScreenCols);
  std::memcpy(line + 1, text, n);
  line[0] = kScreenCols;
  const Byte attr[3] = {2, 0x1B, static_cast<Byte>(colour_mode ? 0xB5 : 0xF0)};
  say_at(line, 25, 1, attr);
}

bool help_hotkey() {
  if (!panel_file_is_open() || popup_busy) return false;
  // panel_show reads keys through key_read, which calls back here on F1; the flag makes that
  // nested call return false instead of opening help again.
  popup_busy = 1;
  SavedArea area;
  // With no_wait 0, panel_show itself restores and frees area.
  panel_show(current_help_panel, &area, 0, 0, 0);
  popup_busy = 0;
  return true;
}
