// A small program for the end-to-end tests: the run time, a panel file (named
// by FORMS_DEMO_PANELS), a background panel, F1 help on panel 10 and one
// field read until Esc.
#include <cstdlib>

#include "runtime/program.h"
#include "screen/error_display.h"
#include "screen/field_editor.h"
#include "screen/help.h"
#include "screen/panel.h"
#include "screen/screen_output.h"

int main(int argc, char** argv) {
  screen_connect_runtime();
  runtime_start(argc, argv, nullptr, nullptr);
  screen_clear();
  const char* panels = std::getenv("FORMS_DEMO_PANELS");
  panel_file_open(string_from_text(panels != nullptr ? panels : "FORMS.PAN"));
  panel_display(1);
  say_at(string_from_text("Campo:"), 12, 2, string_from_text("LB"));
  message_line("  F1=Ayuda  Esc=Fin", "Zli");
  help_set_panel(10);
  Byte value[21] = {0};
  field_read(value, 12, 10, string_from_text("Zli"), 20, 20, 2, -1);
  screen_clear();
  program_exit(0);
}
