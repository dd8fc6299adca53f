// The console front: video memory, cursor, and the choice of backend.
#include "platform/console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "platform/console_backend.h"
#include "platform/signals.h"

namespace {

uint16_t video[kConsoleCells];
int cursor_row = 0;
int cursor_col = 0;
bool want_headless = false;
bool want_plain = false;
bool started = false;
bool ended = false;
ConsoleBackend* backend = nullptr;
void (*lost_cleanup)() = nullptr;

std::vector<std::string> notes_at_end;

void write_notes() {
  for (const std::string& line : notes_at_end) std::fprintf(stderr, "%s\n", line.c_str());
  // Emptied so that a note added after the end prints alone, without repeating the earlier ones.
  notes_at_end.clear();
}

void end_at_exit() { console_end(); }

// Starts the console on first use, since backend is null until console_start has chosen one.
ConsoleBackend& active() {
  console_start();
  return *backend;
}

}  // namespace

void console_set_lost_cleanup(void (*cleanup)()) { lost_cleanup = cleanup; }

void console_terminal_lost() {
  if (void (*cleanup)() = lost_cleanup) {
    lost_cleanup = nullptr;  // once, should the clean-up itself meet the loss
    cleanup();
  }
  std::raise(SIGHUP);
  std::exit(1);  // a hang-up ignored by whoever started the program
}

TooSmallText console_too_small_text(int columns, int rows) {
  TooSmallText t;
  // UTF-8, unlike the CP850 cells. The literal is split because a hex escape takes every hex digit
  // that follows, and the "a" would be read as part of \xB1.
  std::snprintf(t.lines[0], sizeof t.lines[0], "Ventana demasiado peque\xC3\xB1" "a:");
  std::snprintf(t.lines[1], sizeof t.lines[1], "hacen falta %d columnas", kConsoleCols);
  std::snprintf(t.lines[2], sizeof t.lines[2], "y %d l\xC3\xADneas.", kConsoleRows);
  std::snprintf(t.lines[3], sizeof t.lines[3], "Ahora: %d x %d.", columns, rows);
  return t;
}

const uint16_t* console_cells() { return video; }
int console_cursor_row() { return cursor_row; }
int console_cursor_col() { return cursor_col; }

void console_use_headless() {
  if (!started) want_headless = true;
}

void console_use_plain_terminal() {
  if (!started) want_plain = true;
}

bool console_is_headless() {
  // After the start this reports the backend in use; before it, the one that console_start would
  // choose.
  if (started) return backend == headless_backend();
  if (want_headless) return true;
  const char* env = std::getenv("DIC_CONSOLE");
  return env != nullptr && std::strcmp(env, "headless") == 0;
}

void console_start() {
  if (started) return;
  // Attribute 07h in the high byte, a space (20h) in the low one.
  for (uint16_t& cell : video) cell = 0x0720;
  // Has to be asked before started is set: from then on console_is_headless compares backend,
  // which is still null here.
  bool headless = console_is_headless();
  started = true;
  // Headless wins when both it and the plain terminal were asked for.
  backend = headless ? headless_backend() : want_plain ? plain_backend() : terminal_backend();
  signals_install();
  backend->start();
  std::atexit(end_at_exit);
}

bool console_has_colours() { return active().has_colours(); }

uint16_t* console_video() {
  console_start();
  return video;
}

void console_set_cursor(int row, int col) {
  // Positions are 0-based and clamped, not refused: on 25 rows, row 30 becomes 24 and row -1
  // becomes 0.
  if (row < 0) row = 0;
  if (row >= kConsoleRows) row = kConsoleRows - 1;
  if (col < 0) col = 0;
  if (col >= kConsoleCols) col = kConsoleCols - 1;
  cursor_row = row;
  cursor_col = col;
}

void console_beep() { active().beep(); }
void console_flush() {
  // Once the console has ended, nothing more is drawn on the terminal it gave back.
  if (!ended) active().flush(false);
}
bool console_key_waiting() { return active().key_waiting(); }
bool console_key_waiting_now() { return active().key_waiting_now(); }
unsigned char console_key_read() { return active().key_read(); }
int console_key_within(int milliseconds) { return active().key_within(milliseconds); }

void console_mark_written(int first, int count) {
  if (started) backend->mark_written(first, count);
}

void console_write_through(const char* text) { active().write_through(text); }

void ConsoleBackend::write_through(const char* text) {
  // Pending cells go out first, so that the text lands on an up-to-date screen; the fflush below
  // keeps it from lingering in stdout's buffer behind later output.
  flush(false);
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void console_exit_program(int code) {
  // The backend learns the exit code while it is still running. std::exit then calls end_at_exit,
  // whose console_end finds ended set and returns.
  active().exiting(code);
  console_end();
  std::exit(code);
}

void console_suspend() { active().suspend(); }
void console_resume() { active().resume(); }

void console_end() {
  if (!started || ended) return;
  // Set before backend->end(), so a nested or later call returns at once. The notes follow the
  // backend's end, when the terminal is no longer its screen.
  ended = true;
  backend->end();
  write_notes();
}

void console_note_at_end(const std::string& line) {
  notes_at_end.push_back(line);
  // With no console running there is no end to wait for, so the line is printed immediately.
  if (!started || ended) write_notes();
}
