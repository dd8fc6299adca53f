// The field editor and its key-list wrapper.
#include "screen/field_editor.h"

#include <cstdarg>

#include "runtime/strings.h"
#include "screen/keyboard.h"
#include "screen/screen_output.h"

double choice_number = 0;

namespace {

// Set by field_mend_next for the next field_read.
bool mend_next = false;

struct FieldEdit {
  CountedString var;
  int row;
  int col;
  ConstCountedString attr;
  int width;
  int max_len;
  int p = 1;  // cursor position in the value
  int f = 1;  // first visible position
  bool replace = false;  // the value is opened to be mended: a character replaces it

  int length() const { return var[0]; }

  // The cursor after the value, the window over its end.
  void open_to_mend() {
    p = length() + 1;
    while (p >= f + width && p <= max_len) ++f;
    replace = true;
  }

  // Scrolls the window by at most one position so that it follows the
  // cursor, then shows it.
  void scroll_and_show() {
    if (p < f)
      --f;
    else if (p >= f + width && p <= max_len)
      ++f;
    say_at(string_window(var, f, width), row, col, attr);
    temp_release();
    cursor_set(row, col + p - f);
  }

  // Applies a special key; true when it ends the edit.
  bool special(int code) {
    replace = false;
    int len = length();
    switch (code) {
      case kCodeLeft:
        if (p == 1) return true;
        --p;
        break;
      case kCodeBackspace:
        // Erases the character before the cursor, as editors do; at the
        // start of the field it still ends the edit.
        if (p == 1) return true;
        for (int i = p - 1; i < len; ++i) var[i] = var[i + 1];
        if (p - 1 <= len) var[0] = static_cast<Byte>(len - 1);
        --p;
        break;
      case kCodeRight:
        if (p >= max_len) return true;
        if (len <= p) {
          var[len + 1] = ' ';
          var[0] = static_cast<Byte>(len + 1);
        }
        ++p;
        break;
      case kCodeIns:
        if (len >= max_len || len < p) {
          beep();
          return false;
        }
        for (int i = len; i >= p; --i) var[i + 1] = var[i];
        var[p] = ' ';
        var[0] = static_cast<Byte>(len + 1);
        break;
      case kCodeDel:
        if (len == 0) {
          beep();
          return false;
        }
        // At p = len + 1 nothing moves and the last character goes.
        for (int i = p; i < len; ++i) var[i] = var[i + 1];
        var[0] = static_cast<Byte>(len - 1);
        if (len - 1 < p && p > 1) --p;
        break;
      default:
        return true;
    }
    scroll_and_show();
    return false;
  }

  void character(Byte c) {
    if (replace) {
      replace = false;
      var[0] = 0;
      p = 1;
      f = 1;
    }
    int len = length();
    if (len >= max_len && p > max_len) {
      beep();
      return;
    }
    if (p > len) {
      var[len + 1] = c;
      var[0] = static_cast<Byte>(len + 1);
    } else {
      var[p] = c;
    }
    ++p;
    scroll_and_show();
  }
};

void edit(CountedString var, int16_t* key_out, int row, int col, ConstCountedString attr, int width, int max_len,
          bool mend) {
  if (max_len > 255) max_len = 255;
  if (max_len < 0) max_len = 0;
  if (var[0] > max_len) var[0] = static_cast<Byte>(max_len);
  if (width > max_len) width = max_len;
  if (col + width - 1 > kScreenCols) width = kScreenCols + 1 - col;
  if (width < 0) width = 0;

  FieldEdit e{var, row, col, attr, width, max_len};
  if (mend) e.open_to_mend();
  e.scroll_and_show();
  int code = 0;
  for (;;) {
    KeyEvent key = key_read();
    Byte kind = key[0], ch = key[1], key_code = key[2];
    temp_release();
    if (kind == kKeyNone) continue;
    if (kind == kKeySpecial) {
      if (e.special(key_code)) {
        code = key_code;
        break;
      }
    } else {
      e.character(ch);
    }
  }
  *key_out = static_cast<int16_t>(code - 1);
  say_at(string_window(var, 1, width), row, col, attr);
  temp_release();
}

}  // namespace

void field_edit(CountedString var, int16_t* key_out, int row, int col, ConstCountedString attr,
                int width, int max_len) {
  edit(var, key_out, row, col, attr, width, max_len, false);
}

void field_mend_next() { mend_next = true; }

void field_read(CountedString var, int row, int col, ConstCountedString attr, int max_len, int width,
                ...) {
  va_list keys;
  va_start(keys, width);
  bool mend = mend_next;
  mend_next = false;
  for (;;) {
    int16_t key = 0;
    edit(var, &key, row, col, attr, width, max_len, mend);
    mend = false;
    va_list walk;
    va_copy(walk, keys);
    int place = 0;
    bool listed = false;
    for (int k = va_arg(walk, int); k >= 0; k = va_arg(walk, int)) {
      ++place;
      if (k == key) {
        listed = true;
        break;
      }
    }
    va_end(walk);
    if (listed) {
      choice_number = place;
      break;
    }
    beep();
  }
  va_end(keys);
}
