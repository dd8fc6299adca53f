// The key table (terminal sequences -> DOS stream) and the decoder.
//
// Which terminal sends what:
//   xterm, VTE, tmux, screen: cursor keys ESC [ A..D (ESC O A..D in keypad
//     transmit mode), Home/End ESC [ H / F or ESC O H / F, F1..F4 ESC O P..S,
//     F5..F10 ESC [ 15 ~ .. ESC [ 21 ~, Shift with ";2" (ESC [ 1 ; 2 P,
//     ESC [ 15 ; 2 ~), older xterm ESC O 2 P.
//   Linux console: F1..F5 ESC [ [ A..E, Home/End ESC [ 1 ~ / ESC [ 4 ~,
//     Shift-F1..F8 as F11..F18 (ESC [ 23 ~, 24 ~, 25 ~, 26 ~, 28 ~, 29 ~, 31 ~, 32 ~),
//     Shift-F9/F10 ESC [ 33 ~ / 34 ~, keypad 5 ESC [ G.
//   rxvt: F1..F4 ESC [ 11 ~ .. 14 ~, Home/End ESC [ 7 ~ / 8 ~, Shift-F1..F10
//     as the Linux console, Shift-cursor ESC [ a..d.
#include "platform/key_sequences.h"

#include <array>
#include <cassert>
#include <cstring>

#include "platform/cp850.h"

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::array<char, 2>, 256> kExtended = [] {
  std::array<std::array<char, 2>, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = {'\0', static_cast<char>(i)};
  return t;
}();

// 00h followed by scan code n.
constexpr std::string_view ext(int n) { return {kExtended[n].data(), 2}; }

// DOS scan codes of the keys the terminals send.
enum Scan : int {
  kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79,
  kPgUp = 73, kPgDn = 81, kIns = 82, kDel = 83, kCentre = 76, kBackTab = 15,
  kF1 = 59, kF11 = 133, kF12 = 134, kShiftF1 = 84, kCtrlAt = 3,
};

constexpr KeySequence kTable[] = {
    // Cursor keys: normal mode, keypad transmit mode, with Shift (xterm, rxvt).
    {"\x1b[A"sv, ext(kUp), KeySequence::kAll},
    {"\x1b[B"sv, ext(kDown), KeySequence::kAll},
    {"\x1b[C"sv, ext(kRight), KeySequence::kAll},
    {"\x1b[D"sv, ext(kLeft), KeySequence::kAll},
    {"\x1bOA"sv, ext(kUp), KeySequence::kAll},
    {"\x1bOB"sv, ext(kDown), KeySequence::kAll},
    {"\x1bOC"sv, ext(kRight), KeySequence::kAll},
    {"\x1bOD"sv, ext(kLeft), KeySequence::kAll},
    {"\x1b[1;2A"sv, ext(kUp), KeySequence::kAll},
    {"\x1b[1;2B"sv, ext(kDown), KeySequence::kAll},
    {"\x1b[1;2C"sv, ext(kRight), KeySequence::kAll},
    {"\x1b[1;2D"sv, ext(kLeft), KeySequence::kAll},
    {"\x1b[a"sv, ext(kUp), KeySequence::kAll},
    {"\x1b[b"sv, ext(kDown), KeySequence::kAll},
    {"\x1b[c"sv, ext(kRight), KeySequence::kAll},
    {"\x1b[d"sv, ext(kLeft), KeySequence::kAll},
    // Home and End in their four spellings.
    {"\x1b[H"sv, ext(kHome), KeySequence::kAll},
    {"\x1b[F"sv, ext(kEnd), KeySequence::kAll},
    {"\x1bOH"sv, ext(kHome), KeySequence::kAll},
    {"\x1bOF"sv, ext(kEnd), KeySequence::kAll},
    {"\x1b[1~"sv, ext(kHome), KeySequence::kAll},
    {"\x1b[4~"sv, ext(kEnd), KeySequence::kAll},
    {"\x1b[7~"sv, ext(kHome), KeySequence::kAll},
    {"\x1b[8~"sv, ext(kEnd), KeySequence::kAll},
    {"\x1b[1;2H"sv, ext(kHome), KeySequence::kAll},
    {"\x1b[1;2F"sv, ext(kEnd), KeySequence::kAll},
    // The editing block.
    {"\x1b[2~"sv, ext(kIns), KeySequence::kAll},
    {"\x1b[3~"sv, ext(kDel), KeySequence::kAll},
    {"\x1b[5~"sv, ext(kPgUp), KeySequence::kAll},
    {"\x1b[6~"sv, ext(kPgDn), KeySequence::kAll},
    // Keypad 5 without Num Lock.
    {"\x1b[E"sv, ext(kCentre), KeySequence::kAll},
    {"\x1bOE"sv, ext(kCentre), KeySequence::kAll},
    {"\x1b[G"sv, ext(kCentre), KeySequence::kAll},
    // Shift-Tab.
    {"\x1b[Z"sv, ext(kBackTab), KeySequence::kAll},
    // F1..F4: xterm, rxvt / vt220, Linux console.
    {"\x1bOP"sv, ext(kF1 + 0), KeySequence::kAll},
    {"\x1bOQ"sv, ext(kF1 + 1), KeySequence::kAll},
    {"\x1bOR"sv, ext(kF1 + 2), KeySequence::kAll},
    {"\x1bOS"sv, ext(kF1 + 3), KeySequence::kAll},
    {"\x1b[11~"sv, ext(kF1 + 0), KeySequence::kAll},
    {"\x1b[12~"sv, ext(kF1 + 1), KeySequence::kAll},
    {"\x1b[13~"sv, ext(kF1 + 2), KeySequence::kAll},
    {"\x1b[14~"sv, ext(kF1 + 3), KeySequence::kAll},
    {"\x1b[[A"sv, ext(kF1 + 0), KeySequence::kAll},
    {"\x1b[[B"sv, ext(kF1 + 1), KeySequence::kAll},
    {"\x1b[[C"sv, ext(kF1 + 2), KeySequence::kAll},
    {"\x1b[[D"sv, ext(kF1 + 3), KeySequence::kAll},
    {"\x1b[[E"sv, ext(kF1 + 4), KeySequence::kAll},
    // F5..F10.
    {"\x1b[15~"sv, ext(kF1 + 4), KeySequence::kAll},
    {"\x1b[17~"sv, ext(kF1 + 5), KeySequence::kAll},
    {"\x1b[18~"sv, ext(kF1 + 6), KeySequence::kAll},
    {"\x1b[19~"sv, ext(kF1 + 7), KeySequence::kAll},
    {"\x1b[20~"sv, ext(kF1 + 8), KeySequence::kAll},
    {"\x1b[21~"sv, ext(kF1 + 9), KeySequence::kAll},
    // F11 and F12 (xterm) or Shift-F1 and Shift-F2 (Linux console, rxvt).
    {"\x1b[23~"sv, ext(kF11), KeySequence::kXtermOnly},
    {"\x1b[24~"sv, ext(kF12), KeySequence::kXtermOnly},
    {"\x1b[23~"sv, ext(kShiftF1 + 0), KeySequence::kLinuxRxvtOnly},
    {"\x1b[24~"sv, ext(kShiftF1 + 1), KeySequence::kLinuxRxvtOnly},
    // Shift-F1..F10, xterm style.
    {"\x1b[1;2P"sv, ext(kShiftF1 + 0), KeySequence::kAll},
    {"\x1b[1;2Q"sv, ext(kShiftF1 + 1), KeySequence::kAll},
    {"\x1b[1;2R"sv, ext(kShiftF1 + 2), KeySequence::kAll},
    {"\x1b[1;2S"sv, ext(kShiftF1 + 3), KeySequence::kAll},
    {"\x1bO2P"sv, ext(kShiftF1 + 0), KeySequence::kAll},
    {"\x1bO2Q"sv, ext(kShiftF1 + 1), KeySequence::kAll},
    {"\x1bO2R"sv, ext(kShiftF1 + 2), KeySequence::kAll},
    {"\x1bO2S"sv, ext(kShiftF1 + 3), KeySequence::kAll},
    {"\x1b[15;2~"sv, ext(kShiftF1 + 4), KeySequence::kAll},
    {"\x1b[17;2~"sv, ext(kShiftF1 + 5), KeySequence::kAll},
    {"\x1b[18;2~"sv, ext(kShiftF1 + 6), KeySequence::kAll},
    {"\x1b[19;2~"sv, ext(kShiftF1 + 7), KeySequence::kAll},
    {"\x1b[20;2~"sv, ext(kShiftF1 + 8), KeySequence::kAll},
    {"\x1b[21;2~"sv, ext(kShiftF1 + 9), KeySequence::kAll},
    // Shift-F3..F10, Linux console and rxvt style.
    {"\x1b[25~"sv, ext(kShiftF1 + 2), KeySequence::kAll},
    {"\x1b[26~"sv, ext(kShiftF1 + 3), KeySequence::kAll},
    {"\x1b[28~"sv, ext(kShiftF1 + 4), KeySequence::kAll},
    {"\x1b[29~"sv, ext(kShiftF1 + 5), KeySequence::kAll},
    {"\x1b[31~"sv, ext(kShiftF1 + 6), KeySequence::kAll},
    {"\x1b[32~"sv, ext(kShiftF1 + 7), KeySequence::kAll},
    {"\x1b[33~"sv, ext(kShiftF1 + 8), KeySequence::kAll},
    {"\x1b[34~"sv, ext(kShiftF1 + 9), KeySequence::kAll},
    // The keypad in application mode.
    {"\x1bOM"sv, "\r"sv, KeySequence::kAll},
    {"\x1bOj"sv, "*"sv, KeySequence::kAll},
    {"\x1bOk"sv, "+"sv, KeySequence::kAll},
    {"\x1bOm"sv, "-"sv, KeySequence::kAll},
    {"\x1bOn"sv, "."sv, KeySequence::kAll},
    {"\x1bOo"sv, "/"sv, KeySequence::kAll},
    {"\x1bOp"sv, "0"sv, KeySequence::kAll},
    {"\x1bOq"sv, "1"sv, KeySequence::kAll},
    {"\x1bOr"sv, "2"sv, KeySequence::kAll},
    {"\x1bOs"sv, "3"sv, KeySequence::kAll},
    {"\x1bOt"sv, "4"sv, KeySequence::kAll},
    {"\x1bOu"sv, "5"sv, KeySequence::kAll},
    {"\x1bOv"sv, "6"sv, KeySequence::kAll},
    {"\x1bOw"sv, "7"sv, KeySequence::kAll},
    {"\x1bOx"sv, "8"sv, KeySequence::kAll},
    {"\x1bOy"sv, "9"sv, KeySequence::kAll},
};

// Alt-letter (ESC then the letter) gives the DOS Alt scan code of the key;
// Alt-digit likewise (120..129 for 1..9, 0).
constexpr char kAltRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
constexpr int kAltRowsStart = 16;

int alt_scan_code(unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (c < 'a' || c > 'z') return 0;
  for (int i = 0; i < static_cast<int>(sizeof kAltRows) - 1; ++i) {
    if (kAltRows[i] == static_cast<char>(c)) return kAltRowsStart + i;
  }
  return 0;
}

bool applies(const KeySequence& k, TerminalFamily family) {
  switch (k.only) {
    case KeySequence::kXtermOnly: return family == TerminalFamily::kXterm;
    case KeySequence::kLinuxRxvtOnly: return family == TerminalFamily::kLinuxRxvt;
    default: return true;
  }
}

// Final bytes and parameter bytes of a CSI (ESC [) or SS3 (ESC O) sequence.
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool is_param(unsigned char b) { return b >= 0x20 && b <= 0x3F; }

// Longest sequence worth holding; longer unknown ones are dropped.
constexpr std::size_t kMaxHeld = 32;

}  // namespace

TerminalFamily terminal_family(const char* term) {
  if (term == nullptr) return TerminalFamily::kXterm;
  if (std::strncmp(term, "linux", 5) == 0 || std::strncmp(term, "rxvt", 4) == 0) {
    return TerminalFamily::kLinuxRxvt;
  }
  return TerminalFamily::kXterm;
}

const KeySequence* key_sequence_table(std::size_t* count) {
  *count = sizeof kTable / sizeof kTable[0];
  return kTable;
}

unsigned char KeyDecoder::take() {
  assert(has_output());
  unsigned char b = out_.front();
  out_.pop_front();
  return b;
}

int KeyDecoder::take_beeps() {
  int n = beeps_;
  beeps_ = 0;
  return n;
}

void KeyDecoder::feed(unsigned char b) {
  if (discarding_) {
    if (is_param(b)) return;
    discarding_ = false;
    if (is_final(b)) return;
  }
  if (!held_.empty()) {
    if (held_[0] == '\x1b') {
      feed_escape(b);
    } else {
      feed_utf8(b);
    }
    return;
  }
  if (b == 0x1B) {
    held_.push_back(static_cast<char>(b));
  } else if (b >= 0x80) {
    feed_utf8(b);
  } else if (b == 0x7F) {
    emit_byte(0x08);  // most terminals send DEL for the Backspace key
  } else if (b == 0x00) {
    emit(ext(kCtrlAt));  // Ctrl-Space / Ctrl-@: a bare 00h would start an extended key
  } else {
    emit_byte(b);
  }
}

void KeyDecoder::feed_escape(unsigned char b) {
  held_.push_back(static_cast<char>(b));
  bool prefix = false;
  for (const KeySequence& k : kTable) {
    if (!applies(k, family_)) continue;
    if (k.terminal == held_) {
      held_.clear();
      emit(k.dos);
      return;
    }
    if (k.terminal.size() > held_.size() && k.terminal.substr(0, held_.size()) == held_) prefix = true;
  }
  for (const auto& [terminal, dos] : extra_) {
    if (terminal == held_) {
      held_.clear();
      emit(dos);
      return;
    }
    if (terminal.size() > held_.size() && terminal.compare(0, held_.size(), held_) == 0) prefix = true;
  }
  if (prefix) return;

  if (held_.size() == 2) {
    unsigned char second = static_cast<unsigned char>(held_[1]);
    if (second == '[' || second == 'O') return;  // an unknown sequence goes on
    held_.clear();
    if (second >= 0x20 && second < 0x7F) {
      // Alt with a key: DOS gives 00h and the Alt scan code, or nothing.
      if (int scan = alt_scan_code(second)) emit(ext(scan));
      return;
    }
    // Esc typed just before another key: the Esc key, then that key afresh.
    emit_byte(0x1B);
    feed(second);
    return;
  }

  // An unknown CSI / SS3 sequence: drop it once its final byte came; a byte
  // that cannot belong to it ends it and is decoded afresh.
  if (is_final(b)) {
    held_.clear();
  } else if (!is_param(b)) {
    held_.clear();
    feed(b);
  } else if (held_.size() >= kMaxHeld) {
    held_.clear();
    discarding_ = true;  // the rest of it up to its final byte goes too
  }
}

void KeyDecoder::add_sequence(std::string terminal, std::string dos) {
  for (const KeySequence& k : kTable) {
    if (applies(k, family_) && k.terminal == terminal) return;
  }
  for (const auto& known : extra_) {
    if (known.first == terminal) return;
  }
  extra_.emplace_back(std::move(terminal), std::move(dos));
}

void KeyDecoder::feed_utf8(unsigned char b) {
  held_.push_back(static_cast<char>(b));
  char32_t ch = 0;
  int n = utf8_decode(reinterpret_cast<const unsigned char*>(held_.data()), held_.size(), &ch);
  if (n == 0) return;
  if (n < 0) {
    // Not UTF-8: drop the first byte and decode the rest afresh.
    std::string rest = held_.substr(1);
    held_.clear();
    ++beeps_;
    for (char c : rest) feed(static_cast<unsigned char>(c));
    return;
  }
  held_.clear();
  unsigned char code = 0;
  if (unicode_to_cp850(ch, &code)) {
    emit_byte(code);
  } else {
    ++beeps_;
  }
}

void KeyDecoder::no_more_bytes() {
  discarding_ = false;
  if (held_.empty()) return;
  if (held_ == "\x1b") {
    emit_byte(0x1B);
  } else if (held_[0] != '\x1b') {
    ++beeps_;  // a UTF-8 character cut short
  }
  held_.clear();
}

std::string decode_key_bytes(std::string_view bytes, TerminalFamily family, int* beeps) {
  KeyDecoder d(family);
  d.feed(bytes);
  d.no_more_bytes();
  std::string out;
  while (d.has_output()) out.push_back(static_cast<char>(d.take()));
  if (beeps) *beeps = d.take_beeps();
  return out;
}
