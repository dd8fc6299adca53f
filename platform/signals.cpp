// Signal handlers: the terminal is handed back on the signals that end the
// program, and SIGINT becomes a flag while the user break is connected.
#include "platform/signals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> installed{false};
volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t connected = 0;
std::atomic<void (*)()> restore_terminal{nullptr};

void on_signal(int sig) {
  if (sig == SIGINT && connected) {
    break_flag = 1;
    return;
  }
  if (void (*restore)() = restore_terminal.load()) restore();
  // End as the signal itself would: the default action, delivered once the
  // handler returns (the signal is blocked until then).
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install(int sig) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // ignored by whoever started us (nohup, &)
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void signals_install() {
  if (installed.exchange(true)) return;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) install(sig);
}

void break_connect(bool on) {
  signals_install();
  connected = on ? 1 : 0;
}

bool break_connected() { return connected != 0; }

bool break_take() {
  bool was = break_flag != 0;
  break_flag = 0;
  return was;
}

void (*signals_set_terminal_restore(void (*restore)()))() { return restore_terminal.exchange(restore); }
