// Terminal bytes -> DOS keyboard stream, through the key table.
#include "platform/key_sequences.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace std::string_literals;

// 00h and a scan code.
std::string ext(int scan) { return "\0"s + static_cast<char>(scan); }

// One decoding case: `what` labels a failure, `terminal` is the input and `dos` the expected
// output. Both are std::string because they may hold 00h bytes, which would end a C string early.
struct Case {
  const char* what;
  std::string terminal;
  std::string dos;
};

// Decodes each case separately, so nothing carries over from one to the next. No case in these
// tables may beep, which means a sequence that is dropped must be dropped silently; cases that do
// beep need their own loop.
void check(const Case* cases, std::size_t n, TerminalFamily family) {
  for (std::size_t i = 0; i < n; ++i) {
    int beeps = 0;
    EXPECT_EQ(decode_key_bytes(cases[i].terminal, family, &beeps), cases[i].dos) << cases[i].what;
    EXPECT_EQ(beeps, 0) << cases[i].what;
  }
}

// All these spellings are decoded as kXterm, including the ones labelled rxvt and linux, because
// their bytes do not clash with xterm's. Shifted function keys lie 25 above the plain ones: F5 is
// 63 and Shift-F5 is 88, whether it is spelled with the modifier 2 or as a sequence of its own.
TEST(KeySequences, EveryTerminalSpellingOfTheKeys) {
  const Case cases[] = {
      {"Up xterm", "\x1b[A", ext(72)},        {"Down keypad mode", "\x1bOB", ext(80)},
      {"Left", "\x1b[D", ext(75)},            {"Right shifted", "\x1b[1;2C", ext(77)},
      {"Up rxvt shifted", "\x1b[a", ext(72)}, {"Home xterm", "\x1b[H", ext(71)},
      {"End xterm", "\x1b[F", ext(79)},       {"Home SS3", "\x1bOH", ext(71)},
      {"Home tmux", "\x1b[1~", ext(71)},      {"End tmux", "\x1b[4~", ext(79)},
      {"Home rxvt", "\x1b[7~", ext(71)},      {"End rxvt", "\x1b[8~", ext(79)},
      {"Ins", "\x1b[2~", ext(82)},            {"Del", "\x1b[3~", ext(83)},
      {"PgUp", "\x1b[5~", ext(73)},           {"PgDn", "\x1b[6~", ext(81)},
      {"F1 xterm", "\x1bOP", ext(59)},        {"F4 xterm", "\x1bOS", ext(62)},
      {"F1 rxvt", "\x1b[11~", ext(59)},       {"F1 linux", "\x1b[[A", ext(59)},
      {"F5 linux", "\x1b[[E", ext(63)},       {"F5", "\x1b[15~", ext(63)},
      {"F6", "\x1b[17~", ext(64)},            {"F8", "\x1b[19~", ext(66)},
      {"F9", "\x1b[20~", ext(67)},            {"F10", "\x1b[21~", ext(68)},
      {"Shift-F1 xterm", "\x1b[1;2P", ext(84)}, {"Shift-F4 xterm", "\x1b[1;2S", ext(87)},
      {"Shift-F1 old xterm", "\x1bO2P", ext(84)}, {"Shift-F5", "\x1b[15;2~", ext(88)},
      {"Shift-F8", "\x1b[19;2~", ext(91)},    {"Shift-F9", "\x1b[20;2~", ext(92)},
      {"Shift-F10", "\x1b[21;2~", ext(93)},   {"Shift-F3 linux", "\x1b[25~", ext(86)},
      {"Shift-F8 linux", "\x1b[32~", ext(91)}, {"Shift-F10 linux", "\x1b[34~", ext(93)},
      {"keypad 5", "\x1b[E", ext(76)},        {"keypad 5 linux", "\x1b[G", ext(76)},
      {"Shift-Tab", "\x1b[Z", ext(15)},       {"keypad Enter", "\x1bOM", "\r"},
      {"keypad 7", "\x1bOw", "7"},
  };
  check(cases, std::size(cases), TerminalFamily::kXterm);
}

// The same bytes stand for different keys here: ESC [ 23 ~ is F11 (133) on xterm but Shift-F1 (84)
// on the linux console and rxvt. The family therefore has to be known before decoding.
TEST(KeySequences, F11AndF12DependOnTheTerminal) {
  const Case xterm[] = {{"F11", "\x1b[23~", ext(133)}, {"F12", "\x1b[24~", ext(134)}};
  check(xterm, std::size(xterm), TerminalFamily::kXterm);
  const Case linux_rxvt[] = {{"Shift-F1", "\x1b[23~", ext(84)}, {"Shift-F2", "\x1b[24~", ext(85)}};
  check(linux_rxvt, std::size(linux_rxvt), TerminalFamily::kLinuxRxvt);
  EXPECT_EQ(terminal_family("linux"), TerminalFamily::kLinuxRxvt);
  // A longer name that begins with rxvt still belongs to the family, while other names and a null
  // one fall back to kXterm.
  EXPECT_EQ(terminal_family("rxvt-unicode-256color"), TerminalFamily::kLinuxRxvt);
  EXPECT_EQ(terminal_family("tmux-256color"), TerminalFamily::kXterm);
  EXPECT_EQ(terminal_family(nullptr), TerminalFamily::kXterm);
}

// Esc followed by a letter or digit is read as Alt with that key, and the pair vanishes if no such
// key exists. A control byte inside a sequence ends it and is still delivered: ESC [ 1 CR gives
// just CR. A lone NUL becomes 00h 03h, since a bare 00h would look like the start of an extended
// key. The 40-digit case shows that a long unknown sequence is swallowed up to its final byte, so
// no digits leak out as typed text.
TEST(KeySequences, PlainBytesEscAndUnknownSequences) {
  const Case cases[] = {
      {"letters", "ab", "ab"},
      {"Enter Tab Ctrl-E", "\r\t\x05", "\r\t\x05"},
      {"DEL is Backspace", "\x7f", "\x08"},
      {"Ctrl-H", "\x08", "\x08"},
      {"Ctrl-A", "\x01", "\x01"},
      {"NUL is no bare 00h", "\0"s, ext(3)},
      {"Esc alone", "\x1b", "\x1b"},
      {"Esc twice", "\x1b\x1b", "\x1b\x1b"},
      {"Esc then Enter", "\x1b\r", "\x1b\r"},
      {"Alt-a", "\x1b" "a", ext(30)},
      {"Alt-Q", "\x1bQ", ext(16)},
      {"Alt-1", "\x1b" "1", ext(120)},
      {"Alt-punctuation dropped", "\x1b!", ""},
      {"Ctrl-Up dropped", "\x1b[1;5A", ""},
      {"unknown SS3 dropped", "\x1bOX", ""},
      {"unknown then a letter", "\x1b[99~z", "z"},
      {"cut short by a control", "\x1b[1\r", "\r"},
      {"incomplete at the delay", "\x1b[1;", ""},
      {"two keys in one burst", "\x1b[A\x1b[B", ext(72) + ext(80)},
      {"key then letter", "\x1bOPq", ext(59) + "q"},
      {"overlong unknown dropped", "\x1b[" + std::string(40, '1') + "~z", "z"},
  };
  check(cases, std::size(cases), TerminalFamily::kXterm);
}

// Characters in code page 850 become their single byte, such as C3 B1 to A4h. The letters with a
// dot below are not in it and lose the dot without a beep, as `check` demands.
TEST(KeySequences, Utf8BecomesCp850) {
  const Case cases[] = {
      {"n tilde", "\xc3\xb1", "\xa4"},
      {"capital N tilde", "\xc3\x91", "\xa5"},
      {"a acute", "\xc3\xa1", "\xa0"},
      {"u diaeresis", "\xc3\xbc", "\x81"},
      {"box corner", "\xe2\x95\x94", "\xc9"},
      {"l with dot below", "\xe1\xb8\xb7", "l"},
      {"h with dot below", "\xe1\xb8\xa5", "h"},
      {"capital L with dot below", "\xe1\xb8\xb6", "L"},
      {"word", "\xc3\xb1" "a", "\xa4" "a"},
  };
  check(cases, std::size(cases), TerminalFamily::kXterm);
}

// A beep is counted for each refused character, not for each byte: the three bytes of the CJK
// character cost one. Bytes that cannot form a character are refused singly, so C0 AF costs two.
// The letters around them survive.
TEST(KeySequences, CharactersCp850LacksAreDroppedWithABeep) {
  struct Beeping {
    std::string terminal;
    std::string dos;
    int beeps;
  };
  const Beeping cases[] = {
      {"\xe2\x82\xac", "", 1},           // euro sign
      {"a\xe4\xb8\xadz", "az", 1},       // a CJK character between letters
      {"\xf0\x9f\x98\x80", "", 1},       // an emoji
      {"\xc3", "", 1},                   // cut short
      {"\xff" "a", "a", 1},              // not UTF-8
      {"\xc0\xaf", "", 2},               // overlong form: both bytes refused
  };
  for (const Beeping& c : cases) {
    int beeps = 0;
    EXPECT_EQ(decode_key_bytes(c.terminal, TerminalFamily::kXterm, &beeps), c.dos);
    EXPECT_EQ(beeps, c.beeps);
  }
}

// Feeds ESC [ 15 ; 2 ~ in pieces. Nothing may come out before the final byte, because a modifier
// can still change the key.
TEST(KeySequences, BytesMayArriveOneByOne) {
  KeyDecoder d;
  d.feed('\x1b');
  // A lone Esc may be the key itself or the start of a sequence, so the decoder holds it back.
  EXPECT_TRUE(d.waiting_for_more());
  EXPECT_FALSE(d.has_output());
  d.feed('[');
  d.feed('1');
  d.feed('5');
  d.feed(';');
  EXPECT_FALSE(d.has_output());
  d.feed('2');
  d.feed('~');
  ASSERT_TRUE(d.has_output());
  // An extended key is taken as two separate bytes, 00h and then the scan code, here 88 for
  // Shift-F5.
  EXPECT_EQ(d.take(), 0);
  EXPECT_EQ(d.take(), 88);
  EXPECT_FALSE(d.waiting_for_more());
  d.feed('\xe1');
  d.feed('\xb8');
  // Two of the three bytes of one UTF-8 character have arrived.
  EXPECT_TRUE(d.waiting_for_more());
  d.feed('\xb7');
  EXPECT_EQ(d.take(), 'l');
}

TEST(KeySequences, TableIsConsistent) {
  std::size_t n = 0;
  const KeySequence* table = key_sequence_table(&n);
  // Keyed on the bytes together with `only`, so the same sequence may be listed twice as long as
  // its `only` differs.
  std::set<std::pair<std::string_view, int>> seen;
  for (std::size_t i = 0; i < n; ++i) {
    const KeySequence& k = table[i];
    EXPECT_EQ(k.terminal[0], '\x1b') << i;
    EXPECT_TRUE(k.dos.size() == 1 || (k.dos.size() == 2 && k.dos[0] == '\0')) << k.terminal.substr(1);
    // The leading Esc is left out of the message so that printing it does not send a control
    // sequence to the terminal.
    EXPECT_TRUE(seen.insert({k.terminal, k.only}).second) << "twice: " << k.terminal.substr(1);
  }
}

}  // namespace
