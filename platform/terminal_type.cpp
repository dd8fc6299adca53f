// The terminfo check of the terminal type, shared by both programs.
#include "platform/terminal_type.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

const char* terminal_type_problem() {
  int found = 0;
  // Passing &found makes setupterm return its failure; with a null pointer it would print its own
  // message and exit.
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK || found <= 0) return "tipo de terminal desconocido (TERM)";
  const char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  // The string cup points to belongs to this entry, so it is tested before the entry is freed.
  del_curterm(cur_term);
  if (addressable) return nullptr;
  const char* term = std::getenv("TERM");
  // Static because the caller keeps the pointer; the next refusal overwrites the text.
  static char why[80];
  std::snprintf(why, sizeof why, "no puede situar el cursor (TERM=%.30s)", term != nullptr ? term : "");
  return why;
}

void terminal_refuse(const char* why) {
  std::fprintf(stderr, "No se puede usar el terminal: %s.\n", why);
  std::exit(1);
}
