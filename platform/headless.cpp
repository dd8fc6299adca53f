// The headless console: scripted keys, readable cells, counted beeps.
#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/cp850.h"
#include "platform/key_sequences.h"
#include "platform/stdin_input.h"

namespace {

// Stands in for keyboard and screen in tests: scripted keys go in, screen contents and counters
// come out. The headless_ functions and HeadlessBackend work on the one HeadlessState behind
// state(). Scripted keys stay in when_waiting until key_waiting moves one into stream, where
// key_read takes its bytes; in stdin mode key_within reads through the decoder instead. Snapshots
// are appended along the way, and end can write out the screen. Functions that give keys or change
// settings call ensure first, so the console is started before they touch the state.
constexpr long kDefaultIdleLimit = 100000;

struct HeadlessState {
  std::deque<unsigned char> stream;          // DOS bytes ready to read
  std::deque<std::string> when_waiting;      // keys handed over one at a time
  std::function<void()> idle_hook;
  long idle_limit = kDefaultIdleLimit;
  // Goes back to 0 whenever a check finds or supplies a key; both the hand-over of scripted keys
  // and the idle limit depend on it.
  long empty_run = 0;                        // empty checks in a row
  bool colours = true;
  bool stdin_keys = false;                   // DIC_HEADLESS_INPUT=stdin
  bool input_ended = false;
  KeyDecoder decoder{TerminalFamily::kXterm};  // for standard input
  std::string snapshot_file;                 // DIC_HEADLESS_SNAPSHOTS
  // The value of beeps when the last snapshot was written, so that the next one can report the
  // difference.
  int beeps_at_snapshot = 0;
  int beeps = 0;
  int suspends = 0;
  bool suspended = false;
  long flushes = 0;
};

HeadlessState& state() {
  static HeadlessState s;
  return s;
}

// The keys of a DOS byte string: 00h with its scan code, or one byte.
void split_keys(std::string_view bytes, std::deque<std::string>& out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The bytes 00h 48h 61h give two keys, 00h 48h and 61h. A 00h at the very end has no scan code
    // and becomes a key by itself.
    if (bytes[i] == '\0' && i + 1 < bytes.size()) {
      out.emplace_back(bytes.substr(i, 2));
      ++i;
    } else {
      out.emplace_back(bytes.substr(i, 1));
    }
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// C-style escapes of DIC_HEADLESS_KEYS: \r \n \t \e \\ \xHH.
std::string unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    // A single backslash at the end of the text stands for itself, which also keeps the loop from
    // stepping past the ending null.
    if (*p != '\\' || p[1] == '\0') {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1b'; break;
      case 'x': {
        int hi = hex_digit(p[1]);
        // The second digit is looked at only when the first is valid, so a text ending after \x is
        // not read beyond its null. For \x3b the digits 3 and 11 give 59; without two digits a
        // plain x is typed.
        int lo = hi >= 0 ? hex_digit(p[2]) : -1;
        if (lo >= 0) {
          out += static_cast<char>(hi * 16 + lo);
          p += 2;
        } else {
          out += 'x';
        }
        break;
      }
      // Covers the doubled backslash, and drops the backslash before an unknown letter.
      default: out += *p; break;
    }
  }
  return out;
}

void die_idle() {
  std::fprintf(stderr,
               "headless console: the program kept waiting for a key and the "
               "script has none left\n");
  std::exit(124);
}

class HeadlessBackend : public ConsoleBackend {
 public:
  void start() override {
    HeadlessState& s = state();
    if (const char* keys = std::getenv("DIC_HEADLESS_KEYS")) split_keys(unescape(keys), s.when_waiting);
    // Only exactly "0" turns colours off; an empty value leaves them on.
    if (const char* c = std::getenv("DIC_HEADLESS_COLOURS")) s.colours = std::strcmp(c, "0") != 0;
    if (const char* input = std::getenv("DIC_HEADLESS_INPUT")) s.stdin_keys = std::strcmp(input, "stdin") == 0;
    if (s.stdin_keys) s.decoder = KeyDecoder(terminal_family(std::getenv("TERM")));
    if (const char* path = std::getenv("DIC_HEADLESS_SNAPSHOTS")) s.snapshot_file = path;
  }

  int key_within(int milliseconds) override {
    HeadlessState& s = state();
    if (milliseconds < 0) snapshot("key");
    if (!s.stdin_keys) return ConsoleBackend::key_within(milliseconds);
    // Bytes left over from an earlier key, or put in by headless_type_ahead, go out before
    // standard input is read again.
    if (!s.stream.empty() || s.decoder.has_output()) return next_stdin_byte();
    if (s.input_ended) return kConsoleInputEnd;
    if (!stdin_input_within(milliseconds)) return kConsoleNoKey;
    const int bytes = stdin_read_key(s.decoder);
    // The end is only noted here: output the decoder still has is delivered first, and a later
    // call with nothing left returns kConsoleInputEnd.
    if (bytes == 0) s.input_ended = true;
    s.decoder.take_beeps();
    // Bytes that were read but gave no key are reported as an unknown key, so the caller can tell
    // them from the end of input.
    if (!s.decoder.has_output()) return bytes > 0 ? kConsoleUnknownKey : kConsoleInputEnd;
    return next_stdin_byte();
  }

  void exiting(int code) override { snapshot("exit " + std::to_string(code)); }
  bool has_colours() override { return state().colours; }
  void flush(bool) override { ++state().flushes; }

  // A check does more than look: it counts empty runs, hands over scripted keys, runs the idle
  // hook and may end the process. An empty check also counts as a flush.
  bool key_waiting() override {
    HeadlessState& s = state();
    if (!s.stream.empty()) {
      s.empty_run = 0;
      return true;
    }
    ++s.empty_run;
    ++s.flushes;
    // The first empty check returns false and only the second in a row delivers, so a program that
    // merely polls once does not use up the script.
    if (s.empty_run >= 2 && !s.when_waiting.empty()) {
      snapshot("key");  // the screen the scripted key answers
      const std::string& key = s.when_waiting.front();
      // The bytes are copied before pop_front, which destroys the string that key refers to.
      s.stream.insert(s.stream.end(), key.begin(), key.end());
      s.when_waiting.pop_front();
      s.empty_run = 0;
      return true;
    }
    if (s.empty_run >= 2 && s.when_waiting.empty() && s.idle_hook) {
      s.idle_hook();
      // If the hook added to when_waiting instead, the run is not reset, so the very next check
      // hands that key over.
      if (!s.stream.empty()) {
        s.empty_run = 0;
        return true;
      }
    }
    // With a limit of 3, the fourth empty check in a row ends the process.
    if (s.idle_limit > 0 && s.empty_run > s.idle_limit) die_idle();
    return false;
  }

  // Waits by repeating key_waiting, whose idle limit is what ends a wait without keys; with a
  // limit of 0 it goes on until a key comes.
  unsigned char key_read() override {
    HeadlessState& s = state();
    while (s.stream.empty()) key_waiting();
    unsigned char b = s.stream.front();
    s.stream.pop_front();
    return b;
  }

  void beep() override { ++state().beeps; }
  void suspend() override {
    HeadlessState& s = state();
    // A second call before resume is neither counted nor given a snapshot.
    if (s.suspended) return;
    snapshot("run");
    s.suspended = true;
    ++s.suspends;
  }
  void resume() override { state().suspended = false; }

  // Call only when stream or the decoder has a byte; stream goes first.
  int next_stdin_byte() {
    HeadlessState& s = state();
    if (!s.stream.empty()) {
      unsigned char b = s.stream.front();
      s.stream.pop_front();
      return b;
    }
    return s.decoder.take();
  }

  void snapshot(const std::string& event) {
    HeadlessState& s = state();
    if (s.snapshot_file.empty()) return;
    std::FILE* f = std::fopen(s.snapshot_file.c_str(), "ab");
    if (f == nullptr) return;
    // With 5 beeps so far and 3 at the last snapshot, this writes 2. The console's cursor counts
    // from 0, the file from 1.
    std::fprintf(f, "=== %s\ncursor %d %d\nbeeps %d\n", event.c_str(), console_cursor_row() + 1,
                 console_cursor_col() + 1, s.beeps - s.beeps_at_snapshot);
    s.beeps_at_snapshot = s.beeps;
    const uint16_t* cells = console_cells();
    for (int r = 0; r < kConsoleRows; ++r) {
      // The low byte of a cell is its character and the high byte its attribute: 0741h gives A
      // here and 07 in the second block.
      for (int c = 0; c < kConsoleCols; ++c) std::fputc(cells[r * kConsoleCols + c] & 0xFF, f);
      std::fputc('\n', f);
    }
    for (int r = 0; r < kConsoleRows; ++r) {
      for (int c = 0; c < kConsoleCols; ++c) std::fprintf(f, "%02X", cells[r * kConsoleCols + c] >> 8);
      std::fputc('\n', f);
    }
    std::fclose(f);
  }

  void end() override {
    const char* dump = std::getenv("DIC_HEADLESS_DUMP");
    if (dump == nullptr || *dump == '\0') return;
    if (std::FILE* f = std::fopen(dump, "w")) {
      std::string text = headless_screen_text();
      std::fwrite(text.data(), 1, text.size(), f);
      // headless_screen_text puts newlines only between rows, so the last row gets its own here.
      std::fputc('\n', f);
      std::fclose(f);
    }
  }
};

// Any headless_ call before the console started chooses this console.
void ensure() {
  console_use_headless();
  console_start();
}

}  // namespace

// The backend is a static object, so callers must not delete the pointer.
ConsoleBackend* headless_backend() {
  static HeadlessBackend backend;
  return &backend;
}

void headless_type_ahead(std::string_view dos_bytes) {
  ensure();
  state().stream.insert(state().stream.end(), dos_bytes.begin(), dos_bytes.end());
}

void headless_type_when_waiting(std::string_view dos_bytes) {
  ensure();
  split_keys(dos_bytes, state().when_waiting);
}

void headless_type_terminal(std::string_view terminal_bytes) {
  ensure();
  std::string dos = decode_key_bytes(terminal_bytes);
  state().stream.insert(state().stream.end(), dos.begin(), dos.end());
}

void headless_on_idle(std::function<void()> hook) {
  ensure();
  state().idle_hook = std::move(hook);
}

void headless_set_idle_limit(long checks) {
  ensure();
  state().idle_limit = checks;
}

void headless_set_colours(bool colours) {
  ensure();
  state().colours = colours;
}

uint16_t headless_cell(int row, int col) {
  ensure();
  if (row < 1 || row > kConsoleRows || col < 1 || col > kConsoleCols) return 0;
  // With 80 columns, row 2, column 3 is cell 1 * 80 + 2 = 82.
  return console_cells()[(row - 1) * kConsoleCols + (col - 1)];
}

std::string headless_row_text(int row) {
  ensure();
  std::string out;
  if (row < 1 || row > kConsoleRows) return out;
  const uint16_t* cells = console_cells() + (row - 1) * kConsoleCols;
  // One cell can become several UTF-8 bytes, so the text may be longer than the number of columns.
  for (int c = 0; c < kConsoleCols; ++c) utf8_append(cp850_glyph(static_cast<unsigned char>(cells[c] & 0xFF)), out);
  return out;
}

std::string headless_screen_text() {
  std::string out;
  for (int r = 1; r <= kConsoleRows; ++r) {
    if (r > 1) out += '\n';
    out += headless_row_text(r);
  }
  return out;
}

int headless_cursor_row() { return console_cursor_row() + 1; }
int headless_cursor_col() { return console_cursor_col() + 1; }
int headless_beeps() { return state().beeps; }
int headless_suspends() { return state().suspends; }
bool headless_suspended() { return state().suspended; }
long headless_flushes() { return state().flushes; }

void headless_reset() {
  ensure();
  // Also drops what start took from the environment, such as stdin mode and the snapshot path;
  // nothing here reads it again.
  state() = HeadlessState{};
  uint16_t* video = console_video();
  // 0720h is a space (20h) with attribute 07h.
  for (int i = 0; i < kConsoleCells; ++i) video[i] = 0x0720;
  console_set_cursor(0, 0);
}
