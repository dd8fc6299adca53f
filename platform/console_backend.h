// Inside the console: what each backend (terminal, plain terminal,
// headless) provides.
// Only the console's own files include this.
#pragma once

#include <cstdint>

#include "platform/console.h"

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  virtual void start() = 0;
  virtual bool has_colours() = 0;
  // waiting: the program is about to wait for a key (a too-small terminal
  // is then waited out, the keys typed meanwhile dropped).
  virtual void flush(bool waiting) = 0;
  virtual bool key_waiting() = 0;
  // key_waiting without its idle wait and without the flush.
  virtual bool key_waiting_now() { return key_waiting(); }
  virtual unsigned char key_read() = 0;
  virtual void beep() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
  virtual void end() = 0;
  // One key within milliseconds (-1: as long as it takes): a stream byte,
  // kConsoleNoKey or kConsoleInputEnd.
  virtual int key_within(int milliseconds) {
    if (milliseconds < 0) return key_read();
    return key_waiting() ? key_read() : kConsoleNoKey;
  }
  // Cells the program wrote (a backend that sends only changes may use it).
  virtual void mark_written(int, int) {}
  // Text straight to standard output at the terminal's cursor.
  virtual void write_through(const char* text);
  // The program is about to end with this exit code.
  virtual void exiting(int) {}
};

ConsoleBackend* terminal_backend();
ConsoleBackend* headless_backend();
ConsoleBackend* plain_backend();

// The terminal is gone: the connected clean-up runs, then the program ends
// as a hang-up ends it.
[[noreturn]] void console_terminal_lost();

// What a terminal window smaller than the console shows in place of the
// screen, one line each from the top left; columns x rows is its size now.
inline constexpr int kTooSmallLines = 4;
struct TooSmallText {
  char lines[kTooSmallLines][64];
};
TooSmallText console_too_small_text(int columns, int rows);

// Shared by the backends: the video memory and cursor of console.cpp.
const uint16_t* console_cells();
int console_cursor_row();  // 0-based
int console_cursor_col();
