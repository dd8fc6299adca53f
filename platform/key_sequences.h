// Terminal input bytes to the DOS keyboard stream.  Terminals send special
// keys as escape sequences and characters as UTF-8; the program reads the
// DOS stream: characters as CP850 bytes, extended keys as 00h followed by
// the scan code.  The sequences are a data table (key_sequences.cpp); the
// decoder here needs no terminal, so the table is tested byte for byte.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How long the keyboard waits after ESC for the rest of a sequence before
// it takes ESC alone for the Esc key.
inline constexpr int kEscDelayMs = 25;

// Terminals disagree on ESC [ 23 ~ and ESC [ 24 ~: xterm and its kin send
// them for F11 and F12, the Linux console and rxvt for Shift-F1 and Shift-F2.
enum class TerminalFamily { kXterm, kLinuxRxvt };

// The family of the terminal named by a TERM value ("linux..." and
// "rxvt..." are kLinuxRxvt; everything else, null included, kXterm).
TerminalFamily terminal_family(const char* term);

// One entry of the table: the bytes a terminal sends and the DOS stream
// bytes they stand for (one character, or 00h and a scan code).
struct KeySequence {
  std::string_view terminal;
  std::string_view dos;
  enum Only { kAll, kXtermOnly, kLinuxRxvtOnly } only;
};

// The whole table, for the tests.
const KeySequence* key_sequence_table(std::size_t* count);

// Turns terminal bytes into DOS stream bytes.  Bytes are fed one at a time;
// when an escape sequence or a UTF-8 character is incomplete the decoder
// holds it (waiting_for_more) until more bytes come or the caller reports
// that none came within the Esc delay (no_more_bytes): a lone ESC is then the
// Esc key.  Unknown escape sequences are dropped whole; a typed character
// CP850 lacks is dropped and counted as a beep.
class KeyDecoder {
 public:
  explicit KeyDecoder(TerminalFamily family = TerminalFamily::kXterm) : family_(family) {}

  void feed(unsigned char b);
  void feed(std::string_view bytes) {
    for (char c : bytes) feed(static_cast<unsigned char>(c));
  }
  // The Esc delay passed without a further byte: settles what is held.
  void no_more_bytes();

  // A sequence the table lacks (the terminal's own, from terminfo), tried
  // after the table: bytes the table already knows keep their meaning.
  void add_sequence(std::string terminal, std::string dos);

  bool waiting_for_more() const { return !held_.empty() || discarding_; }
  bool has_output() const { return !out_.empty(); }
  // Next DOS stream byte; has_output() must be true.
  unsigned char take();
  // Characters dropped since the last call (each wants a beep).
  int take_beeps();

 private:
  void feed_escape(unsigned char b);
  void feed_utf8(unsigned char b);
  void emit(std::string_view dos) { out_.insert(out_.end(), dos.begin(), dos.end()); }
  void emit_byte(unsigned char b) { out_.push_back(b); }

  TerminalFamily family_;
  std::vector<std::pair<std::string, std::string>> extra_;  // terminal bytes, DOS bytes
  std::string held_;  // incomplete escape sequence or UTF-8 character
  bool discarding_ = false;  // inside an overlong unknown sequence
  std::deque<unsigned char> out_;
  int beeps_ = 0;
};

// Decodes a whole burst of terminal bytes followed by the Esc delay: the
// DOS stream it gives.  For tests.
std::string decode_key_bytes(std::string_view bytes,
                             TerminalFamily family = TerminalFamily::kXterm,
                             int* beeps = nullptr);
