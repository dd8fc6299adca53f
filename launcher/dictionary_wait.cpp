// The launcher's wait for a dictionary in use, in the warning box.
#include "launcher/dictionary_wait.h"

#include <cstdio>
#include <cstdlib>

#include "dictionary/dictionary_files.h"
#include "isam/lock_bytes.h"
#include "launcher/launcher.h"
#include "launcher/text_console.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/key_poll.h"

namespace {

constexpr std::uint8_t kFrame = 0x07;
constexpr std::uint8_t kMessage = 0x02;
// How often the lock is looked at; keys are read in between.
constexpr int kPollMs = 80;
constexpr int kExitLeft = 1;

// The exclusive opener of an index file holds its byte 0.
constexpr const char* kLockedIndexes[] = {kDictionaryIndex, kInstallIndex};

constexpr char kInUseMessage[] =
    "    ATENCION,  el diccionario est\xA0 abierto en otro pro-  \n"
    "   grama. Se esperar\xA0 a que lo cierre.                   ";
constexpr char kInUsePrompt[] = " Esperando ...   Pulse Esc para salir";

bool dictionary_in_use() {
  for (const char* path : kLockedIndexes)
    if (byte_lock_held_in(path, kIdxLockByteExclusive)) return true;
  return false;
}

void show_in_use() {
  warning_box();
  text_console_attribute(kMessage);
  text_console_window(12, 10, 71, 20);
  text_console_cursor(3, 2);
  text_console_write(kInUseMessage);
  text_console_cursor(9, 10);
  text_console_write(kInUsePrompt);
}

// The box's rows in blanks of 07h, as the cleared screen had them.
void erase_box() {
  text_console_window(10, 10, 73, 20);
  text_console_attribute(kFrame);
  for (int row = 1; row <= 11; ++row) {
    text_console_cursor(1, row);
    text_console_write("                                                                ");
  }
  text_console_window(1, 1, 80, 25);
}

// Standard error is the terminal's, which shows the launcher's own screen
// until the exit gives it back: the line is written after that.
void say_left_at_end_of_input() {
  std::atexit([] {
    std::fputs("crovin: el diccionario est\u00e1 abierto en otro programa; no se sigue\n", stderr);
  });
}

}  // namespace

void wait_for_dictionary() {
  if (!dictionary_in_use()) return;
  show_in_use();
  do {
    const int key = text_console_key_within(kPollMs);
    if (key == kKeyPollEscape) console_exit(kExitLeft);
    if (key == kKeyPollEnd) {
      say_left_at_end_of_input();
      console_exit(kExitLeft);
    }
  } while (dictionary_in_use());
  erase_box();
}
