// key_read: the DOS keyboard stream of the console turned into key events,
// with the hot keys F1 (help) and Ctrl-E (outside command) served here.
#include "screen/keyboard.h"

#include "platform/console.h"
#include "screen/hotkeys.h"

int16_t popup_busy = 0;

namespace {

constexpr Byte kF1Scan = 59;
constexpr Byte kFirstScan = 60;
constexpr Byte kLastScan = 93;

// Key code of extended scan codes 60..93; 0 where the key is ignored
// (69 Num Lock, 70 Scroll Lock, 74 keypad -, 76 keypad 5, 78 keypad +).
constexpr Byte kScanCodes[kLastScan - kFirstScan + 1] = {
    17, 18, 19, 20, 21, 22, 23,  // 60..66  F2..F8
    33, 34,                      // 67, 68  F9, F10 (F10 as the backspace key)
    0, 0,                        // 69, 70
    kCodeHome, kCodeUp, kCodePgUp, 0, kCodeLeft, 0, kCodeRight, 0,  // 71..78
    kCodeEnd, kCodeDown, kCodePgDn, kCodeIns, kCodeDel,              // 79..83
    24, 25, 26, 27, 28, 29, 30, 31,  // 84..91  Shift-F1..Shift-F8
    kCodeShiftF9, kCodeShiftF10,     // 92, 93
};

KeyEvent event(Byte kind, Byte ch, Byte code) {
  KeyEvent e = temp_string();
  e[0] = kind;
  e[1] = ch;
  e[2] = code;
  return e;
}

KeyEvent no_key() { return event(kKeyNone, 0, 0); }
KeyEvent special(Byte code) { return code == 0 ? no_key() : event(kKeySpecial, 0, code); }

// The key event of the stream's next key, which is waiting.
KeyEvent decode_waiting_key() {
  Byte c = console_key_read();
  switch (c) {
    case 0x09: return special(kCodeTab);
    case 0x0D: return special(kCodeReturn);
    case 0x1B: return special(kCodeEsc);
    case 0x08: return special(kCodeBackspace);
    case 0x05:
      external_command();
      return no_key();
    case 0x00: {
      Byte s = console_key_read();
      if (s == kF1Scan) return help_hotkey() ? no_key() : special(kCodeF1);
      if (s >= kFirstScan && s <= kLastScan) return special(kScanCodes[s - kFirstScan]);
      return no_key();
    }
    default: return event(kKeyChar, c, 0);
  }
}

}  // namespace

KeyEvent key_read() {
  user_break_poll();
  if (!console_key_waiting()) return no_key();
  return decode_waiting_key();
}

KeyEvent key_read_now() {
  user_break_poll();
  if (!console_key_waiting_now()) return no_key();
  return decode_waiting_key();
}

void key_discard_typed_ahead() {
  for (;;) {
    Byte kind = key_read()[0];
    temp_release();
    if (kind == kKeyNone) break;
  }
}

void key_wait_any() {
  for (;;) {
    Byte kind = key_read()[0];
    temp_release();
    if (kind != kKeyNone) break;
  }
}
