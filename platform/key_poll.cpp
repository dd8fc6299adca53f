// Bounded key waits on standard input, and the keyboard mode around them.
#include "platform/key_poll.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/key_sequences.h"
#include "platform/signals.h"
#include "platform/stdin_input.h"

namespace {


struct termios g_saved;
volatile bool g_taken = false;
// The terminal hand-back that was connected before the keyboard was taken.
void (*g_outer_restore)() = nullptr;

// Async-signal-safe: also run from the handler of a signal that ends the
// program during the wait.
void give_back() {
  if (g_taken) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

}  // namespace

void key_poll_restore_from_signal() { give_back(); }

int key_poll_within(int milliseconds) {
  if (!stdin_input_within(milliseconds)) return kKeyPollNone;
  KeyDecoder decoder(terminal_family(std::getenv("TERM")));
  if (stdin_read_key(decoder) == 0) return kKeyPollEnd;
  // A sequence or a character the table drops is a key press all the same.
  if (!decoder.has_output()) return kKeyPollOther;
  const unsigned char first = decoder.take();
  if (first == 0x1B) return kKeyPollEscape;
  return first == 0 || first >= 0x80 ? kKeyPollOther : first;
}

bool key_poll_start() {
  if (g_taken) return true;
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) return false;
  struct termios keys = g_saved;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  g_taken = true;
  g_outer_restore = signals_set_terminal_restore(give_back);
  signals_install();
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) {
    key_poll_stop();
    return false;
  }
  return true;
}

void key_poll_stop() {
  if (!g_taken) return;
  give_back();
  g_taken = false;
  signals_set_terminal_restore(g_outer_restore);
  g_outer_restore = nullptr;
}
