// Start-up (resume file, options), the error exit and the return-point
// stack, on the headless console.  Whatever ends the process runs in a
// death-test child; the child reports what it saw on stderr.
#include "runtime/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "screen/error_display.h"
#include "screen/screen_output.h"

namespace {

using ::testing::ExitedWithCode;

// Escapes a literal text for the regular expressions of EXPECT_EXIT.
std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The message has full stops and the report has brackets, which a regular expression would
    // take as operators.
    if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}

// Calls runtime_start with these arguments after the program name.
void start(std::vector<std::string> args, void* var_start = nullptr, void* var_end = nullptr) {
  // The pointers refer to the strings in args, this function's own copy, so they are valid only
  // until it returns.
  std::vector<char*> argv;
  static char name[] = "zelbra";
  argv.push_back(name);
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null pointer is in the vector but not in the count: "-p" and a name make four
  // entries and an argument count of 3.
  argv.push_back(nullptr);
  runtime_start(static_cast<int>(argv.size() - 1), argv.data(), var_start, var_end);
}

// Each test begins with a reset console, a zeroed screen copy, no NO_COLOR and a directory of its
// own. What a death-test child does to global variables is lost with the child, but its changes to
// files stay visible to the parent.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    screen_connect_runtime();
    // The screen copy is global and outlives a test, so cells filled by one test would otherwise
    // show up in the next.
    for (uint16_t& c : screen_copy) c = 0;
    unsetenv("NO_COLOR");
    // No test may reach a real serial port.
    setenv("DIC_COM1", "/nonexistent/com1", 1);
    setenv("DIC_COM2", "/nonexistent/com2", 1);
    char dir[] = "/tmp/dic_program_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // The bytes may include NUL, as the screen images do, so the length comes from the string object
  // and the file is opened in binary mode.
  std::string write_file(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string dir_;
};

// In the child: when error_exit waits for its key, report line 25, its
// attribute, the cursor and the beeps, then press a key.
void report_when_waiting() {
  headless_on_idle([] {
    // The high byte of a cell is its attribute and the low byte its character, hence the shift by
    // 8.
    std::fprintf(stderr, "row25=[%s] attr=%02X cursor=%d,%d beeps=%d\n",
                 headless_row_text(25).c_str(), headless_cell(25, 1) >> 8, headless_cursor_row(),
                 headless_cursor_col(), headless_beeps());
    headless_type_ahead("x");
    // The callback removes itself, so the report is printed once.
    headless_on_idle({});
  });
}

// Builds the pattern that the line from report_when_waiting must match; only the number and the
// attribute vary between callers.
std::string error_report(int number, const char* attr) {
  std::string line = "  Error " + std::to_string(number) + ". Pulse una tecla para volver al sistema.";
  // The row is reported at its full width, so the expected message is padded with blanks to 80
  // columns.
  line.resize(80, ' ');
  return literal("row25=[" + line + "] attr=" + attr + " cursor=25,79 beeps=1");
}

// If the early "abc" were accepted as the answer, error_exit would not have to wait, the idle
// callback would not run and the report would be missing. The match therefore proves both the
// message and the discarding of old keys.
TEST_F(Program, ErrorExitShowsLine25WaitsForAFreshKeyAndExitsWithTheNumber) {
  EXPECT_EXIT(
      {
        report_when_waiting();
        headless_type_ahead("abc");  // pressed before the message: discarded
        error_exit(46);
      },
      ExitedWithCode(46), error_report(46, "CF"));
}

// The exit handler runs after error_exit has had its key, so it sees row 25 in its final state: 80
// blanks. The error number can still be read at that point.
TEST_F(Program, ErrorExitInMonochromeUsesF0AndClearsTheScreenAtTheEnd) {
  EXPECT_EXIT(
      {
        colour_mode = 0;
        report_when_waiting();
        std::atexit([] {
          std::fprintf(stderr, "after=[%s] last=%d\n", headless_row_text(25).c_str(), last_error_number);
        });
        error_exit(104);
      },
      ExitedWithCode(104), error_report(104, "F0") + ".*after=\\[ {80}\\] last=104");
}

// The three words come out on one line in the order of the calls. Locks must go before the wait,
// since the wait lasts until somebody presses a key; the tables are closed only after it.
TEST_F(Program, ErrorExitReleasesTableLocksBeforeWaitingAndClosesTablesOnExit) {
  EXPECT_EXIT(
      {
        runtime_set_table_hooks([] { std::fprintf(stderr, "release "); },
                                [] { std::fprintf(stderr, "close "); });
        headless_on_idle([] {
          std::fprintf(stderr, "waiting ");
          headless_type_ahead("x");
          headless_on_idle({});
        });
        error_exit(20);
      },
      ExitedWithCode(20), "release waiting close");
}

// A program without a screen: one line on standard error, locks released and
// tables closed all the same.
TEST_F(Program, ErrorExitWithoutAScreenSaysItOnStandardError) {
  // No key is supplied here, so an error_exit that still waited for one would not finish. The
  // anchors in the pattern also rule out other output before or after.
  EXPECT_EXIT(
      {
        runtime_set_error_report(nullptr);
        runtime_set_table_hooks([] { std::fprintf(stderr, "release "); },
                                [] { std::fprintf(stderr, "close"); });
        error_exit(31);
      },
      ExitedWithCode(31), "^release Error 31\nclose$");
}

// The first hook is null, and program_exit must still run the closing hook and end with the given
// status.
TEST_F(Program, ProgramExitRunsTheCleanUp) {
  EXPECT_EXIT(
      {
        runtime_set_table_hooks(nullptr, [] { std::fprintf(stderr, "closed"); });
        program_exit(7);
      },
      ExitedWithCode(7), "closed");
}

// Push number 101 ends the process with error 5, and a pop from the empty stack with error 6. The
// key is armed beforehand because error_exit waits for one. Values come back last in, first out,
// with their sign kept.
TEST_F(Program, ReturnStackHolds100) {
  EXPECT_EXIT(
      {
        headless_type_when_waiting("x");
        for (int16_t i = 0; i < 100; ++i) return_push(i);
        std::fprintf(stderr, "100 pushed\n");
        return_push(100);
      },
      ExitedWithCode(5), "100 pushed");
  EXPECT_EXIT(
      {
        headless_type_when_waiting("x");
        return_push(-3);
        return_push(32767);
        int first = return_pop();
        int second = return_pop();
        std::fprintf(stderr, "%d %d\n", first, second);
        return_pop();
      },
      ExitedWithCode(6), "32767 -3");
}

// The empty pattern matches whatever is on standard error, so only the exit status is tested.
TEST_F(Program, MissingResumeFileIsError39) {
  EXPECT_EXIT(
      {
        headless_type_when_waiting("x");
        start({"-p", dir_ + "/nosuchfile"});
      },
      ExitedWithCode(39), "");
}

// The file holds two bytes for each screen cell, character first, and then the bytes of the
// variable area. The end pointer is one past the last variable byte, so the terminator in vars[10]
// is not overwritten.
TEST_F(Program, ResumeFileFillsTheScreenCopyAndTheVariableAreaAndIsDeleted) {
  std::string image;
  for (int i = 0; i < kScreenCells; ++i) {
    image += static_cast<char>('A' + i % 26);  // character
    image += static_cast<char>(i % 256);       // attribute
  }
  std::string path = write_file("resume.bin", image + "variables!");
  char vars[11] = "----------";
  start({"-p", path, "/M"}, vars, vars + 10);
  for (int i = 0; i < kScreenCells; ++i) {
    // Cell 27, for example, has character 'B' (0x42) and attribute 27 (0x1B), which makes 0x1B42.
    ASSERT_EQ(screen_copy[i], (i % 256) << 8 | ('A' + i % 26)) << "cell " << i;
  }
  EXPECT_EQ(headless_cell(1, 2), screen_copy[1]);  // the terminal shows it too
  EXPECT_STREQ(vars, "variables!");
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(colour_mode, 0);  // /M after the resume file still applies
}

// Five bytes fill two cells and leave half of a third. Cell 2 is therefore not checked, and cell 3
// is the first that must be untouched. The variables would follow the full screen image, so they
// keep their old value, and the file is deleted even though it was short.
TEST_F(Program, ShortResumeFileLeavesTheRestAsItWas) {
  for (uint16_t& c : screen_copy) c = 0xBEEF;
  std::string path = write_file("short.bin", std::string("\x41\x07\x42\x70\x43", 5));
  char vars[5] = "keep";
  start({"-p", path}, vars, vars + 4);
  EXPECT_EQ(screen_copy[0], 0x0741);
  EXPECT_EQ(screen_copy[1], 0x7042);
  EXPECT_EQ(screen_copy[3], 0xBEEF);
  EXPECT_EQ(screen_copy[kScreenCells - 1], 0xBEEF);
  EXPECT_STREQ(vars, "keep");
  EXPECT_FALSE(exists(path));
}

// The link leads to a readable file, so error 39 can only come from refusing the link itself. The
// parent then checks that the child removed neither the link nor its target, and repeats the test
// with a name that differs only in case.
TEST_F(Program, ResumeFileIsTheExactPathNeverALinkNorAnotherCase) {
  std::string target = write_file("target.bin", std::string(4000, 'z'));
  std::string link = dir_ + "/link.bin";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EXIT(
      {
        headless_type_when_waiting("x");
        start({"-p", link});
      },
      ExitedWithCode(39), "");
  EXPECT_TRUE(exists(target));
  EXPECT_TRUE(exists(link));

  std::string lower = write_file("resume.bin", std::string(4000, 'z'));
  EXPECT_EXIT(
      {
        headless_type_when_waiting("x");
        start({"-p", dir_ + "/RESUME.BIN"});
      },
      ExitedWithCode(39), "");
  EXPECT_TRUE(exists(lower));
}

// A final "-p" has nothing to resume from and is ignored, leaving the start to go on in colour.
// The unknown "-P" and the stray word after it must not keep "/m" from being read.
TEST_F(Program, MinusPWithoutANameIsNoResume) {
  start({"-p"});
  EXPECT_EQ(colour_mode, 1);
  start({"-P", "x", "/m"});  // only lower-case -p resumes; /m lower case works
  EXPECT_EQ(colour_mode, 0);
}

// Each start works the mode out afresh, which is why it can return to 1 after a 0. "M" without its
// slash and unknown letters change nothing. NO_COLOR counts only when it is not empty, and a
// terminal without colours gives 0 by itself.
TEST_F(Program, ColourModeFollowsTheTerminal) {
  start({});
  EXPECT_EQ(colour_mode, 1);
  start({"/M"});
  EXPECT_EQ(colour_mode, 0);
  start({"M", "/X", "/"});
  EXPECT_EQ(colour_mode, 1);
  setenv("NO_COLOR", "1", 1);
  start({});
  EXPECT_EQ(colour_mode, 0);
  setenv("NO_COLOR", "", 1);
  start({});
  EXPECT_EQ(colour_mode, 1);
  headless_set_colours(false);
  start({});
  EXPECT_EQ(colour_mode, 0);
}

// Each text breaks one or more parts of the option: a missing field, a rate of 0 or one too large,
// 9 or 4 data bits, 3 stop bits. The child exits with 0 only if serial_active is still 0.
TEST_F(Program, MalformedSerialOptionsStartNothing) {
  const char* options[] = {"/C", "/Cabc", "/C+", "/C0,N,8,1", "/C99999999999,N,8,1", "/C9600",
                           "/C9600,N", "/C9600,N,8", "/C9600,N,9,1", "/C9600,N,8,3", "/C-5,N,8,1",
                           "/c+", "/C,,,", "/C1200,E,4,1"};
  for (const char* option : options) {
    EXPECT_EXIT(
        {
          start({option});
          std::exit(serial_active == 0 ? 0 : 1);
        },
        ExitedWithCode(0), "")
        << option;
  }
}

// A pseudo-terminal stands for the second port.  (A pseudo-terminal keeps
// only the speed of the line settings, so the speed tells which option won.)
TEST_F(Program, OnlyTheFirstSerialOptionSetsUpTheLine) {
  int master = -1;
  int slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("DIC_COM2", name, 1);
  // The plus sign selects the second port, the one DIC_COM2 names. Had the second option won, the
  // speed would be 9600. The result is worked out before runtime_cleanup, so the check sees the
  // line as start left it.
  EXPECT_EXIT(
      {
        start({"/C+1200,E,7,1", "/C+9600,N,8,2"});
        struct termios t {};
        tcgetattr(slave, &t);
        bool ok = serial_active == 1 && cfgetospeed(&t) == B1200;
        runtime_cleanup();
        std::exit(ok ? 0 : 1);
      },
      ExitedWithCode(0), "");
  close(master);
  close(slave);
}

}  // namespace
