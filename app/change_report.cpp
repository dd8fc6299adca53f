// The line-25 report of a change that failed.
#include "app/change_report.h"

#include <cerrno>
#include <string>

#include "app/text.h"

namespace {

// The file a failure names: the last word of its step ("writing DICCIO.idx").
std::string file_named(const std::string& what) {
  const std::size_t space = what.find_last_of(' ');
  return space == std::string::npos ? what : what.substr(space + 1);
}

// The cause in the program's words (CP850).
std::string cause_of(int error) {
  switch (-error) {
    case ENOSPC:
    case EDQUOT: return "Discu llenu";
    case EIO: return "Fallu de E/S";
    case EACCES:
    case EPERM: return "Ensin permisu";
    default: return "Fallu al escribir";
  }
}

}  // namespace

void show_change_failure(const ChangeOutcome& outcome) {
  std::string text = cause_of(outcome.error) + " en " + file_named(outcome.what) +
                     ": nun se guard\xA2 nada. Cinque una tecla pa siguir";
  if (text.size() > 80) text.resize(80);
  screen_save_slot(1);
  say_at(pad(lit(text.c_str()), 80), 25, 1, lit("Ncip"));
  for (;;) {
    KeyEvent event = key_read();
    const bool any_key = string_ne(event, lit("")) != 0;
    temp_release();
    temp_release();
    if (any_key) break;
  }
  screen_restore_slot(1);
}

bool dictionary_change_commit() {
  const ChangeOutcome outcome = table_change_commit(&vars.dictionary);
  if (outcome.ok() || outcome.durable) return true;  // durable: on disk all the same
  show_change_failure(outcome);
  return false;
}
