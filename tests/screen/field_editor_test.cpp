// The field editor driven by key sequences: the value, the key number that
// ended the edit, the cursor and the beeps.
#include <string>

#include "platform/headless.h"
#include "screen/field_editor.h"
#include "screen/screen_output.h"
#include "tests/screen/forms_fixture.h"
#include "tests/support/counted_text.h"

namespace {

// DOS stream bytes of the special keys.
const std::string kLeft("\x00\x4B", 2), kRight("\x00\x4D", 2), kUp("\x00\x48", 2),
    kIns("\x00\x52", 2), kDel("\x00\x53", 2), kF10("\x00\x44", 2);
// These keys are single nonzero bytes, so plain literals keep them whole.
const std::string kReturn = "\r", kEsc = "\x1b", kBackspace = "\x08";

// A count of zero or less gives an empty string.
std::string times(const std::string& key, int n) {
  std::string s;
  while (n-- > 0) s += key;
  return s;
}

struct EditCase {
  const char* name;
  const char* value;
  // Limits the value itself, while width limits only what is visible at once.
  int max_len;
  // With 0 nothing of the value is shown, yet typing still changes it.
  int width;
  std::string keys;
  const char* result;
  // The cases use 2 for Esc, 3 for Return, 4 for left, 5 for right, 7 for up and 33 for backspace
  // or F10.
  int key_number;
  int cursor_col;  // the window starts in column 10
  int beeps;
};

// Positions count from 1 and the window starts in column 10. In "typing up to max_len", a, b and c
// fill the value, d beeps, and the cursor rests at position 4, column 13, where right ends the
// edit. In "scrolled back by left", five rights reach position 6 with 4 to 6 visible; four lefts
// go back to position 2, which pulls the window along, so the cursor stands in column 10.
const EditCase kCases[] = {
    {"long value cut to max_len", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 20, 20, kReturn,
     "ABCDEFGHIJKLMNOPQRST", 3, 10, 0},
    {"typing up to max_len, then right ends", "", 3, 3, "abcd" + kRight, "abc", 5, 13, 1},
    {"left at position 1 ends", "abc", 10, 10, kLeft, "abc", 4, 10, 0},
    {"backspace at position 1 ends", "abc", 10, 10, kBackspace, "abc", 33, 10, 0},
    {"F10 counts as backspace", "abc", 10, 10, kF10, "abc", 33, 10, 0},
    {"backspace erases the character before the cursor", "abc", 10, 10,
     kRight + kRight + kBackspace + "X" + kReturn, "aX", 3, 12, 0},
    {"backspace after typing erases the last character", "", 10, 10, "abd" + kBackspace + "c" + kReturn, "abc",
     3, 13, 0},
    {"backspace in the middle closes up", "abcd", 10, 10, kRight + kRight + kBackspace + kReturn, "acd", 3, 11,
     0},
    {"F10 erases as backspace does", "abc", 10, 10, kRight + kF10 + kReturn, "bc", 3, 10, 0},
    {"right over the end appends blanks up to max_len", "ab", 5, 5, times(kRight, 5), "ab   ", 5, 14, 0},
    {"Ins at max_len beeps", "abc", 3, 3, kIns + kReturn, "abc", 3, 10, 1},
    {"Ins opens a blank at the cursor", "abc", 5, 5, kRight + kIns + "X" + kReturn, "aXbc", 3, 12, 0},
    {"Ins past the end beeps", "ab", 5, 5, "ab" + kIns + kReturn, "ab", 3, 12, 1},
    {"Del on an empty value beeps", "", 5, 5, kDel + kEsc, "", 2, 10, 1},
    {"Del closes up at the cursor", "abcd", 5, 5, kRight + kDel + kReturn, "acd", 3, 11, 0},
    {"Del just after the end removes the last character", "", 5, 5, "ab" + kDel + kReturn, "a", 3, 11, 0},
    {"Esc keeps the edits", "abc", 5, 5, "X" + kEsc, "Xbc", 2, 11, 0},
    {"overtype", "abc", 5, 5, "XY" + kReturn, "XYc", 3, 12, 0},
    {"any other special key ends", "abc", 5, 5, kUp, "abc", 7, 10, 0},
    {"window scrolls one column per key", "abcdefgh", 20, 3, times(kRight, 5) + kReturn, "abcdefgh", 3, 12, 0},
    {"scrolled back by left", "abcdefgh", 20, 3, times(kRight, 5) + times(kLeft, 4) + kReturn, "abcdefgh", 3,
     10, 0},
    {"width 0: cursor one column before", "", 2, 0, kReturn, "", 3, 9, 0},
    {"width 0: typing still fills the value", "", 2, 0, "ab" + kReturn, "ab", 3, 10, 0},
    {"width 0: full value beeps", "", 2, 0, "abc" + kReturn, "ab", 3, 10, 1},
};

// Each case is a test of its own with a fresh SetUp, so keys and beeps of one case do not reach
// the next.
class FieldEditTest : public FormsTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEditTest, KeysGiveValueKeyAndCursor) {
  const EditCase& c = GetParam();
  Counted var(c.value);
  // The keys are queued first because field_edit returns only after a key that ends the edit;
  // every case must therefore finish with one.
  headless_type_ahead(c.keys);
  // No case expects -1, so a key number that was never stored is noticed.
  int16_t key = -1;
  field_edit(var.data(), &key, 5, 10, Counted("Zli"), c.width, c.max_len);
  // The edit works in place: var is both the initial value and the result.
  EXPECT_EQ(text_of(var), c.result);
  EXPECT_EQ(key, c.key_number);
  EXPECT_EQ(headless_cursor_row(), 5);
  EXPECT_EQ(headless_cursor_col(), c.cursor_col);
  EXPECT_EQ(headless_beeps(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Keys, FieldEditTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the rest
                           // is replaced in a copy. Two case names that differ only in punctuation
                           // would collide.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The window on the screen: how wide it is, what it shows at the end.
struct WindowCase {
  int col;
  int width;
  int max_len;
  // The window takes the smaller of width and max_len and stops at column 80. From column 7 with
  // max_len 15 it ends at 7 + 15 - 1 = 21; with width 80 and max_len 100 it would end at 86 and is
  // cut to 80.
  int last_col;  // last column the window covers
};

class FieldWindowTest : public FormsTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(FieldWindowTest, WindowIsCutToMaxLenAndTheRow) {
  const WindowCase& c = GetParam();
  // Without a pattern underneath, blanks written outside the window could go unnoticed.
  draw_pattern();
  std::string before = copy_row(5);
  Counted var("x");
  headless_type_ahead(kReturn);
  int16_t key = 0;
  field_edit(var.data(), &key, 5, c.col, Counted("Zli"), c.width, c.max_len);
  std::string row = copy_row(5);
  EXPECT_EQ(row.substr(0, c.col - 1), before.substr(0, c.col - 1));
  // For columns 7 to 21 this is the x and 14 blanks: the window is filled to its full width, not
  // just under the value.
  EXPECT_EQ(row.substr(c.col - 1, c.last_col - c.col + 1), "x" + std::string(c.last_col - c.col, ' '));
  // With last_col 80 both sides are empty strings, since substr accepts a start equal to the
  // length.
  EXPECT_EQ(row.substr(c.last_col), before.substr(c.last_col));
  EXPECT_EQ(copy_attr(5, c.col), 0x71);
}

INSTANTIATE_TEST_SUITE_P(Widths, FieldWindowTest,
                         ::testing::Values(WindowCase{7, 80, 15, 21}, WindowCase{7, 80, 100, 80},
                                           WindowCase{10, 5, 20, 14}),
                         [](const auto& info) {
                           return "col" + std::to_string(info.param.col) + "_width" + std::to_string(info.param.width) +
                                  "_max" + std::to_string(info.param.max_len);
                         });

TEST_F(FormsTest, InvisibleFieldShowsNothing) {
  draw_pattern();
  auto before = copy_cells();
  Counted var("");
  headless_type_ahead("ab" + kReturn);
  int16_t key = 0;
  field_edit(var.data(), &key, 5, 10, Counted("Zli"), 0, 2);
  // Both buffers are compared, so the typed text may appear in neither of them.
  EXPECT_EQ(copy_cells(), before);
  EXPECT_EQ(video_cells(), before);
}

TEST_F(FormsTest, ScrolledWindowShowsTheValueFromItsStartAtTheEnd) {
  Counted var("abcdefgh");
  std::vector<std::string> shown;
  // The five rights are used up first; only then does the program wait, so the step sees the
  // scrolled window before Return ends the edit.
  headless_type_ahead(times(kRight, 5));
  script_user({{[&] { shown.push_back(copy_row(5).substr(9, 3)); }, kReturn}});
  int16_t key = 0;
  field_edit(var.data(), &key, 5, 10, Counted("Zli"), 3, 20);
  // Stops the test here if the step never ran, since shown[0] would not exist.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "def");  // p 6, first visible 4
  EXPECT_EQ(copy_row(5).substr(9, 3), "abc");
}

TEST_F(FormsTest, FieldReadBeepsAtUnlistedKeysAndTellsThePlace) {
  Counted var("");
  headless_type_ahead("ab" + kUp + "c" + kReturn);
  // The accepted keys are 2 and 3, and -1 closes the list. choice_number is the place in that
  // list, so Return gives 2 here and Esc gives 1 below. Cursor-up is not listed: it beeps and
  // sends the cursor back to the start, where c replaces the a of "ab".
  field_read(var.data(), 5, 10, Counted("Zli"), 10, 10, 2, 3, -1);
  EXPECT_EQ(choice_number, 2);
  EXPECT_EQ(headless_beeps(), 1);
  // The edit starts again at position 1 with the value kept.
  EXPECT_EQ(text_of(var), "cb");

  headless_type_ahead(kEsc);
  field_read(var.data(), 5, 10, Counted("Zli"), 10, 10, 2, 3, -1);
  EXPECT_EQ(choice_number, 1);
}

}  // namespace
