// key_read: the DOS stream (and the terminal bytes behind it) as key events.
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"

namespace {

using namespace std::string_literals;

// Feeds scripted keys to key_read and checks the events that come back. Input enters either as DOS
// stream bytes or as terminal sequences, and next_event flattens each answer into an Event that is
// compared whole with the expected one. The fixture resets the headless platform before each test,
// so no typed keys carry over.
struct Event {
  int kind;
  int ch;
  int code;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{kind " << e.kind << ", char " << e.ch << ", code " << e.code << "}";
}

// The next event, as a caller's key loop sees it (kind 0 events are passed
// over until the stream is empty).
Event next_event() {
  KeyEvent e = key_read();
  // Element 2 is read only for special keys. Other kinds get code 0, so a whole-struct comparison
  // with ch() or kNone holds.
  Event r{e[0], e[1], e[0] == kKeySpecial ? e[2] : 0};
  temp_release();
  return r;
}

Event ch(int c) { return {kKeyChar, c, 0}; }
Event code(int k) { return {kKeySpecial, 0, k}; }
constexpr Event kNone{kKeyNone, 0, 0};

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    popup_busy = 0;
  }
};

TEST_F(Keyboard, NoKeyAnswersAtOnce) { EXPECT_EQ(next_event(), kNone); }

TEST_F(Keyboard, DosStreamToKeyEvents) {
  struct Case {
    std::string dos;
    Event want;
  };
  // The s suffix keeps the NUL, which a plain literal would lose on conversion to std::string.
  // ext(72) is the two bytes 0 and 72, expected as code 8.
  auto ext = [](int scan) { return "\0"s + static_cast<char>(scan); };
  const Case cases[] = {
      {"a", ch('a')},         {"\xa4", ch(0xa4)},     {"\x01", ch(0x01)},    {" ", ch(' ')},
      {"\x1b", code(3)},      {"\r", code(4)},        {"\t", code(15)},      {"\x08", code(34)},
      {ext(75), code(5)},     {ext(77), code(6)},     {ext(80), code(7)},    {ext(72), code(8)},
      {ext(79), code(9)},     {ext(71), code(10)},    {ext(73), code(11)},   {ext(81), code(12)},
      {ext(82), code(13)},    {ext(83), code(14)},    {ext(59), code(16)},   {ext(60), code(17)},
      {ext(66), code(23)},    {ext(84), code(24)},    {ext(91), code(31)},   {ext(67), code(33)},
      {ext(68), code(34)},    {ext(92), code(35)},    {ext(93), code(36)},
      // Ignored: Num Lock, Scroll Lock, keypad - 5 +, Alt-letters, F11, Ctrl-F1.
      {ext(69), kNone},       {ext(70), kNone},       {ext(74), kNone},      {ext(76), kNone},
      {ext(78), kNone},       {ext(30), kNone},       {ext(133), kNone},     {ext(94), kNone},
      {ext(3), kNone},
  };
  for (const Case& c : cases) {
    headless_type_ahead(c.dos);
    EXPECT_EQ(next_event(), c.want) << "stream byte " << int(static_cast<unsigned char>(c.dos.back()));
    // This matters for ignored keys too: if only the leading 0 of ext(30) were consumed, byte 30
    // would still be waiting here.
    EXPECT_EQ(next_event(), kNone);  // the stream is used up
  }
}

TEST_F(Keyboard, TerminalKeysAllTheWayToKeyEvents) {
  struct Case {
    const char* terminal;
    Event want;
  };
  const Case cases[] = {
      {"\x1b[A", code(8)},     {"\x1bOB", code(7)},       {"\x1b[1;2P", code(24)},
      {"\x1b[21~", code(34)},  {"\x1b[21;2~", code(36)},  {"\x7f", code(34)},
      {"\x1b", code(3)},       {"\xc3\xb1", ch(0xa4)},    {"\xe1\xb8\xb7", ch('l')},
      {"\x1b" "a", kNone},     {"\x1b[3~", code(14)},     {"\x1b[1~", code(10)},
  };
  for (const Case& c : cases) {
    headless_type_terminal(c.terminal);
    // Skipping the first byte keeps a raw ESC out of the failure text; no entry is empty, so the
    // offset stays inside the string.
    EXPECT_EQ(next_event(), c.want) << (c.terminal + 1);
    EXPECT_EQ(next_event(), kNone);
  }
}

TEST_F(Keyboard, CtrlENeverReachesTheCaller) {
  headless_type_ahead("\x05");
  headless_type_when_waiting("\x1b");  // closes the command prompt if one opens
  EXPECT_EQ(next_event(), kNone);
}

TEST_F(Keyboard, F1WithoutThePanelFileIsCode16) {
  headless_type_ahead("\0\x3b"s);
  EXPECT_EQ(next_event(), code(16));
}

TEST_F(Keyboard, KeyNamesAreEightCharactersEach) {
  // Names run on without separators, so entry n starts at n * 8. Key code k is at entry k - 1,
  // which puts code 3 at offset 16.
  auto name = [](int number) { return std::string(key_names + number * 8, 8); };
  EXPECT_EQ(name(0), "Caracter");
  EXPECT_EQ(name(1), "Ninguna ");
  EXPECT_EQ(name(kCodeEsc - 1), "Esc     ");
  EXPECT_EQ(name(kCodeLeft - 1), "izqda.  ");
  EXPECT_EQ(name(kCodeF1 - 1), "F1      ");
  EXPECT_EQ(name(kCodeShiftF1 - 1), "Shift-F1");
  EXPECT_EQ(name(kCodeCtrlC - 1), "Ctrl-C  ");
  EXPECT_EQ(name(kCodeBackspace - 1), "<--     ");
  EXPECT_EQ(name(kCodeShiftF10 - 1), "Shft-F10");
  EXPECT_EQ(std::string(key_names).size(), 36u * 8);
}

}  // namespace
