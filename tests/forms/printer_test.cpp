// The printer stream, byte for byte, and its destinations.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/headless.h"
#include "platform/printer_port.h"
#include "screen/printer.h"
#include "tests/forms/forms_fixture.h"
#include "tests/support/counted_text.h"

namespace {

// A file that cannot be opened reads as an empty string, so a test that printed nothing sees no
// bytes rather than an error. Binary mode keeps carriage returns and control bytes as they were
// written.
std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PrinterTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // mkdtemp writes the unique name into this array, so it must be a writable array and not a
    // pointer to a literal. Each test gets a directory of its own.
    char pattern[] = "/tmp/forms_printer_XXXXXX";
    dir_ = mkdtemp(pattern);
    file_ = dir_ + "/printer.out";
    setenv("DIC_PRINTER", file_.c_str(), 1);
  }
  void TearDown() override {
    // The port is closed before its directory goes away, and the variable is unset so that the
    // next test does not inherit a path that no longer exists.
    printer_port_close();
    unsetenv("DIC_PRINTER");
    std::filesystem::remove_all(dir_);
    FormsTest::TearDown();
  }
  // Puts the page model in a known state, then captures only what follows.
  void start(int page_length, int line) {
    // Switching attributes off and ending the line may send bytes of their own. The line number is
    // set after the newline because a newline moves it.
    print_attributes(Counted(""));
    print_newline();
    print_set_page_length(page_length);
    print_set_line(line);
    // Closing comes before removing, so that the set-up bytes go with the old file and the next
    // print opens a fresh one.
    printer_port_close();
    std::remove(file_.c_str());
  }
  std::string printed() {
    // Closing ends the capture and gets pending bytes into the file before it is read. A later
    // print would append to the same file.
    printer_port_close();
    return read_file(file_);
  }
  std::string dir_, file_;
};

struct PrintCase {
  const char* name;
  int page_length;
  int line;  // print line before the case
  std::function<void()> run;
  // A std::string rather than a C string, since some expected streams contain a zero byte.
  std::string bytes;
  int line_after;
};

const PrintCase kCases[] = {
    {"line 1 after the last line of a page", 66, 66, [] { print_at(Counted("X"), 1, 1, Counted("")); },
     "\r\nX", 1},
    {"feeds and blanks to the position", 66, 1, [] { print_at(Counted("X"), 3, 4, Counted("")); },
     "\r\n\r\n   X", 3},
    {"a line above runs on to the next page", 5, 4, [] { print_at(Counted("X"), 2, 1, Counted("")); },
     "\r\n\r\n\r\nX", 2},
    {"line 67 without paging", 0, 66, [] { print_at(Counted("X"), 67, 1, Counted("")); }, "\r\nX", 67},
    {"emphasized on once for texts that follow each other", 66, 1,
     [] {
       // AB ends before column 3, so CD follows without filler, and b counts as the same attribute
       // as B. The expected literal is split after the escape because E is a hexadecimal digit and
       // would be read as part of it.
       print_at(Counted("AB"), 1, 1, Counted("B"));
       print_at(Counted("CD"), 1, 3, Counted("b"));
     },
     "\x1b" "EABCD", 1},
    {"filler blanks with every attribute off", 66, 1,
     [] {
       // After AB the print column is 3, so reaching column 5 takes two blanks. Emphasis goes off
       // before them and on again for CD.
       print_at(Counted("AB"), 1, 1, Counted("B"));
       print_at(Counted("CD"), 1, 5, Counted("B"));
     },
     "\x1b" "EAB\x1b" "F  \x1b" "ECD", 1},
    {"a column left of the print column prints at the print column", 66, 1,
     [] {
       print_at(Counted("AB"), 1, 1, Counted(""));
       print_at(Counted("C"), 1, 1, Counted(""));
     },
     "ABC", 1},
    {"attributes switch in table order, only on change", 66, 1,
     [] {
       // The bytes come in the order c, 1, s whatever the order of the letters, and X sends
       // nothing. Going to 2CS changes only 1 for 2, the repeated call sends nothing, and the
       // empty set switches off the three still on.
       print_attributes(Counted("s1cX"));
       print_attributes(Counted("2CS"));
       print_attributes(Counted("2CS"));
       print_attributes(Counted(""));
     },
     std::string("\x0F\x1BS0\x1B-1") + "\x1BT\x1BS1" + std::string("\x12\x1BT\x1B-\x00", 6), 1},
    {"expanded and double-strike", 66, 1, [] { print_attributes(Counted("ED")); },
     std::string("\x1BW\x01\x1BG", 5), 1},
    {"newline wraps past the page length", 3, 3, [] { print_newline(); }, "\r\n", 1},
    {"without paging an earlier line takes one line feed", 0, 10,
     [] { print_at(Counted("X"), 5, 1, Counted("")); }, "\r\nX", 5},
    {"print_string and print_char pass bytes as they are", 66, 1,
     [] {
       print_string(Counted("\xA4\x1B"));
       print_char(0x00);
     },
     std::string("\xA4\x1B\x00", 3), 1},
};

class PrintBytesTest : public PrinterTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintBytesTest, StreamIsExact) {
  const PrintCase& c = GetParam();
  start(c.page_length, c.line);
  c.run();
  EXPECT_EQ(printed(), c.bytes);
  EXPECT_EQ(print_line(), c.line_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintBytesTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  // Test names may hold only letters, digits and underscores, and must differ. Two descriptions
  // that differ only in punctuation would clash.
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(PrinterTest, PositionsOutsideThePageEndWithError11) {
  struct Bad {
    int page_length, line, col;
  };
  for (Bad b : {Bad{66, 0, 1}, Bad{66, 1, 0}, Bad{66, 67, 1}, Bad{0, -3, 1}}) {
    EXPECT_EXIT((headless_type_when_waiting(" "), print_set_page_length(b.page_length),
                 print_at(Counted("X"), b.line, b.col, Counted(""))),
                ::testing::ExitedWithCode(11), "")
        << b.page_length << " " << b.line << " " << b.col;
  }
}

TEST_F(PrinterTest, PageLengthAndLineReadBack) {
  // Fractions are cut off, not rounded: 60.9 gives 60 and 7.5 gives 7.
  print_set_page_length(60.9);
  print_set_line(7.5);
  EXPECT_EQ(print_page_length(), 60);
  EXPECT_EQ(print_line(), 7);
}

TEST_F(PrinterTest, DestinationIsAppendedTo) {
  start(66, 1);
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the printer opens the file.
  std::ofstream(file_, std::ios::binary) << "old";
  print_string(Counted("new"));
  EXPECT_EQ(printed(), "oldnew");
}

TEST_F(PrinterTest, PipedToACommand) {
  start(66, 1);
  std::string out = dir_ + "/piped";
  // A leading bar makes the rest a command that receives the print on its standard input. The port
  // is closed at this point, so the new destination holds from the next print.
  setenv("DIC_PRINTER", ("|cat > " + out).c_str(), 1);
  print_string(Counted("via lp\r\n"));
  printer_port_close();  // waits for the command
  EXPECT_EQ(read_file(out), "via lp\r\n");
}

TEST_F(PrinterTest, UnsetGoesToPrnTxtInTheWorkingDirectory) {
  start(66, 1);
  unsetenv("DIC_PRINTER");
  auto cwd = std::filesystem::current_path();
  // The default name is relative, so the working directory must be changed before the first print
  // opens the file. It is put back before the directory is removed in TearDown.
  std::filesystem::current_path(dir_);
  print_string(Counted("hoja"));
  printer_port_close();
  std::filesystem::current_path(cwd);
  EXPECT_EQ(read_file(dir_ + "/PRN.TXT"), "hoja");
}

}  // namespace
