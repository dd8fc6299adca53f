// The printer stream, byte for byte, and its destinations.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/printer_port.h"
#include "platform/printer_text.h"
#include "screen/printer.h"
#include "screen/screen_output.h"
#include "tests/screen/forms_fixture.h"
#include "tests/support/counted_text.h"

namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PrinterTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    char pattern[] = "/tmp/forms_printer_XXXXXX";
    dir_ = mkdtemp(pattern);
    file_ = dir_ + "/printer.out";
    setenv("DIC_PRINTER", file_.c_str(), 1);
    // The byte cases read the exact stream back from a file.
    setenv("DIC_PRINTER_RAW", "1", 1);
  }
  void TearDown() override {
    printer_port_close();
    unsetenv("DIC_PRINTER");
    unsetenv("DIC_PRINTER_RAW");
    std::filesystem::remove_all(dir_);
    FormsTest::TearDown();
  }
  // Puts the page model in a known state, then captures only what follows.
  void start(int page_length, int line) {
    print_attributes(Counted(""));
    print_newline();
    print_set_page_length(page_length);
    print_set_line(line);
    printer_port_close();
    std::remove(file_.c_str());
  }
  std::string printed() {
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
       print_at(Counted("AB"), 1, 1, Counted("B"));
       print_at(Counted("CD"), 1, 3, Counted("b"));
     },
     "\x1b" "EABCD", 1},
    {"filler blanks with every attribute off", 66, 1,
     [] {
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
  print_set_page_length(60.9);
  print_set_line(7.5);
  EXPECT_EQ(print_page_length(), 60);
  EXPECT_EQ(print_line(), 7);
}

TEST_F(PrinterTest, DestinationIsAppendedTo) {
  start(66, 1);
  std::ofstream(file_, std::ios::binary) << "old";
  print_string(Counted("new"));
  EXPECT_EQ(printed(), "oldnew");
}

TEST_F(PrinterTest, ARawCommandGetsTheExactBytes) {
  start(66, 1);
  std::string out = dir_ + "/piped";
  setenv("DIC_PRINTER", ("|cat > " + out).c_str(), 1);
  print_at(Counted("P\xA0xina"), 2, 3, Counted("B"));
  print_newline();
  printer_port_close();  // waits for the command
  EXPECT_EQ(read_file(out), "\r\n  \x1B" "EP\xA0xina\r\n");
}

// What a spooler gets: the page model's output through the text filter.
TEST_F(PrinterTest, ACommandGetsUtf8TextPages) {
  start(5, 1);
  std::string out = dir_ + "/piped";
  setenv("DIC_PRINTER", ("|cat > " + out).c_str(), 1);
  unsetenv("DIC_PRINTER_RAW");
  ASSERT_TRUE(print_job_start());
  print_at(Counted("P\xA0xina \xA4"), 2, 3, Counted("BS"));  // line 2 of page 1
  print_at(Counted("x"), 1, 1, Counted(""));  // past line 5: line 1 of page 2
  print_at(Counted("y"), 3, 1, Counted("E"));
  print_set_line(0);  // the caller starts a page of its own
  print_at(Counted("z"), 2, 1, Counted(""));
  EXPECT_TRUE(print_job_end());
  EXPECT_EQ(read_file(out), "\n  P\u00e1xina \u00f1\n\fx\n\ny\n\f\nz\n\f");
}

// Each print is a job of its own, closed when it ends: a spooler has it at
// once, and a file removed in between is made again.
TEST_F(PrinterTest, EachPrintIsAJobOfItsOwn) {
  start(66, 1);
  const std::string jobs = dir_ + "/jobs";
  std::filesystem::create_directory(jobs);
  unsetenv("DIC_PRINTER_RAW");
  for (const std::string& destination :
       {"|cat > \"$(mktemp " + jobs + "/job-XXXXXX)\"", file_}) {
    SCOPED_TRACE(destination);
    setenv("DIC_PRINTER", destination.c_str(), 1);
    for (const char* text : {"uno", "dos"}) {
      std::remove(file_.c_str());
      ASSERT_TRUE(print_job_start());
      print_at(Counted(text), 1, 1, Counted(""));
      ASSERT_TRUE(print_job_end());
      if (destination == file_) {
        EXPECT_EQ(read_file(file_), std::string(text) + "\n\f");
      }
    }
  }
  std::vector<std::string> received;
  for (const auto& job : std::filesystem::directory_iterator(jobs)) received.push_back(read_file(job.path()));
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received, (std::vector<std::string>{"dos\n\f", "uno\n\f"}));
}

// A person reads a file with cat or less: it gets the text a spooler gets,
// appended; a device gets the printer's bytes.  Line 25 names a file by its
// full path.
TEST_F(PrinterTest, AFileGetsTextADeviceTheExactBytes) {
  unsetenv("DIC_PRINTER_RAW");
  start(66, 1);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string device = ::ptsname(master);
  const int slave = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  setenv("DIC_PRINTER", device.c_str(), 1);
  ASSERT_TRUE(print_job_start());
  print_at(Counted("P\xA0xina"), 2, 3, Counted("B"));
  EXPECT_TRUE(print_job_end());
  EXPECT_FALSE(print_job_to_file());
  const std::string expected = "\r\n  \x1B" "EP\xA0xina";
  // The terminal may hand the bytes over in pieces.
  std::string got;
  for (int waited = 0; got.size() < expected.size() && waited < 100; ++waited) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char piece[64];
    const ssize_t n = ::read(master, piece, sizeof piece);
    if (n <= 0) break;
    got.append(piece, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, expected);
  ::close(slave);
  ::close(master);
  setenv("DIC_PRINTER", file_.c_str(), 1);
  start(66, 1);
  std::ofstream(file_, std::ios::binary) << "old\n";
  ASSERT_TRUE(print_job_start());
  print_at(Counted("P\xA0xina \xA4"), 2, 3, Counted("B"));
  EXPECT_TRUE(print_job_end());
  EXPECT_EQ(read_file(file_), "old\n\n  P\u00e1xina \u00f1\n\f");
  EXPECT_TRUE(print_job_to_file());
  EXPECT_EQ(text_of(print_job_place()), file_);
}

TEST_F(PrinterTest, UnsetGoesToPrnTxtInTheWorkingDirectory) {
  start(66, 1);
  unsetenv("DIC_PRINTER");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  print_string(Counted("hoja"));
  printer_port_close();
  std::filesystem::current_path(cwd);
  EXPECT_EQ(read_file(dir_ + "/PRN.TXT"), "hoja");
}

// The text filter on its own.  kPageEnd between the pieces stands for a
// page end given by the page model.
const std::string kPageEnd = "<page end>";

struct FilterCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string text;
};

const FilterCase kFilterCases[] = {
    {"CP850 letters and box characters become UTF-8", {"P\xA0xina \xA4\xC4\xB3"},
     "P\u00e1xina \u00f1\u2500\u2502\n\f"},
    {"every attribute sequence is left out",
     {std::string("\x1B" "EA\x1B" "F\x0F" "B\x12\x1BW\x01" "C\x1BW\x00" "D\x1BS0E\x1BT\x1BS1" "F\x1B-1G\x1B-\x00"
                  "H\x1BG\x1BHI", 40)},
     "ABCDEFGHI\n\f"},
    {"CR LF becomes LF", {"A\r\nB\r\n"}, "A\nB\n\f"},
    {"blank lines open a page but are dropped before its end",
     {"\r\n\r\nA\r\n\r\n\r\n", kPageEnd, "\r\nB\r\n"}, "\n\nA\n\f\nB\n\f"},
    {"a page without characters gives no form feed", {"\r\n\r\n", kPageEnd, "A", kPageEnd, kPageEnd}, "A\n\f"},
    {"a form feed in the stream ends the page", {"A\x0C" "B"}, "A\n\fB\n\f"},
    {"other control bytes are dropped, a tab kept", {std::string("\x00" "A\x07\x7F\tB\r", 7)}, "A\tB\n\f"},
    {"nothing printed gives nothing", {"\r\n"}, ""},
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, TextPages) {
  const FilterCase& c = GetParam();
  // Whole pieces, and byte by byte as print_char writes them: sequences
  // split between writes come out the same.
  for (bool bytewise : {false, true}) {
    PrinterTextFilter filter;
    std::string out;
    for (const std::string& piece : c.pieces) {
      if (piece == kPageEnd) {
        filter.end_page(out);
      } else if (bytewise) {
        for (char ch : piece) {
          const auto byte = static_cast<unsigned char>(ch);
          filter.feed(&byte, 1, out);
        }
      } else {
        filter.feed(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), out);
      }
    }
    filter.finish(out);
    EXPECT_EQ(out, c.text) << (bytewise ? "byte by byte" : "whole");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterTest, ::testing::ValuesIn(kFilterCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// A destination that fails is named on line 25 with the reason; a key later
// line 25 is as it was and the program goes on.
struct FailCase {
  const char* name;
  // The destination, given the test's own folder; "" when this machine
  // offers no such case (the reason is then in skip).
  std::function<std::string(const std::string& dir)> destination;
  bool fails_at_open;
  std::string line25;  // the message as shown (CP850)
};

std::string line25(const std::string& text) { return (text + std::string(80, ' ')).substr(0, 80); }

// A path this process may not create: a folder without write permission, or
// for root (who may write anywhere) a new file in sysfs.
std::string forbidden_path(const std::string& dir) {
  std::string path = "/sys/dic-printer-test";
  std::string probe = path;
  if (geteuid() != 0) {
    namespace fs = std::filesystem;
    fs::create_directory(dir + "/cerrada");
    fs::permissions(dir + "/cerrada", fs::perms::owner_read | fs::perms::owner_exec);
    path = "cerrada/PRN.TXT";
    probe = dir + "/" + path;
  }
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == EACCES ? path : "";
}

// Paths are relative to the test's own folder, the working directory.
const FailCase kFailCases[] = {
    {"a folder", [](const std::string&) { return std::string("carpeta"); }, true,
     ": es una carpeta. Pulse una tecla."},
    {"a missing folder", [](const std::string&) { return std::string("falta/PRN.TXT"); }, true,
     ": no existe la carpeta. Pulse una tecla."},
    {"a long path keeps its end",
     [](const std::string&) { return std::string("una/carpeta/que/no/existe/nunca/jamas/PRN.TXT"); }, true,
     " Impresora ...existe/nunca/jamas/PRN.TXT: no existe la carpeta. Pulse una tecla."},
    {"no permission", forbidden_path, true, ": sin permiso de escritura. Pulse una tecla."},
    {"a full disk", [](const std::string&) { return std::string("/dev/full"); }, false,
     ": disco lleno al escribir. Pulse una tecla."},
    {"a command that does not exist", [](const std::string&) { return std::string("|dic-nada"); }, false,
     ": c\xA2" "digo 127: sh: 1: dic-nada: not found. Pulse una tecla."},
    {"a command that fails: its first error line, the name cut",
     [](const std::string&) {
       return std::string("|cat >/dev/null; echo 'lpr: cola desconocida' >&2; echo otra >&2; exit 3");
     },
     false, " Impresora |cat >/dev/null...: c\xA2" "digo 3: lpr: cola desconocida. Pulse una tecla."},
    {"a command ended by a signal", [](const std::string&) { return std::string("|kill -9 $$"); }, false,
     ": la orden termin\xA2 con el c\xA2" "digo 137. Pulse una tecla."},
};

// Runs in its own folder, with a search path of the system's own, so that
// the shell's words for a command it cannot find are the same for every
// user.
class FailTest : public PrinterTest, public ::testing::WithParamInterface<FailCase> {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    std::filesystem::create_directory(dir_ + "/carpeta");
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const char* path = std::getenv("PATH");
    path_ = path != nullptr ? path : "";
    setenv("PATH", "/usr/bin:/bin", 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    std::filesystem::current_path(cwd_);
    PrinterTest::TearDown();
  }
  std::filesystem::path cwd_;
  std::string path_;
};

TEST_P(FailTest, MessageNamesTheDestinationAndTheProgramGoesOn) {
  const FailCase& c = GetParam();
  const std::string destination = c.destination(dir_);
  if (destination.empty()) GTEST_SKIP() << "no such destination on this machine";
  setenv("DIC_PRINTER", destination.c_str(), 1);
  draw_pattern();
  const std::vector<uint16_t> before = copy_cells();
  cursor_set(7, 9);
  // The expected message begins with the name unless the case gives the
  // whole line (a cut name).
  const std::string expected =
      line25(c.line25.rfind(" Impresora ", 0) == 0 ? c.line25 : " Impresora " + destination + c.line25);
  script_user({{[&] {
                  EXPECT_EQ(copy_row(25), expected);
                  EXPECT_EQ(copy_attr(25, 1), 0xCF);
                  EXPECT_EQ(headless_beeps(), 1);
                },
                "x"}});
  bool printed = print_job_start();
  EXPECT_EQ(printed, !c.fails_at_open);
  if (printed) {
    print_set_page_length(66);
    print_set_line(1);
    for (int i = 0; i < 300; ++i) {
      const int next = static_cast<int>(print_line()) % 60 + 1;
      print_at(Counted("una l\xA1nea del listado"), next, 3, Counted("B"));
    }
    // A file's fault is known as soon as the buffer is written out.
    if (destination[0] != '|') {
      EXPECT_FALSE(print_job_ok());
    }
    EXPECT_FALSE(print_job_end());
  }
  EXPECT_EQ(script_left(), 0u);
  EXPECT_EQ(copy_cells(), before);
  EXPECT_EQ(video_cells(), before);
  EXPECT_EQ(headless_cursor_row(), 7);
  EXPECT_EQ(headless_cursor_col(), 9);
  // The next print goes well again.
  setenv("DIC_PRINTER", file_.c_str(), 1);
  ASSERT_TRUE(print_job_start());
  print_string(Counted("bien"));
  EXPECT_TRUE(print_job_end());
  EXPECT_EQ(read_file(file_), "bien");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailTest, ::testing::ValuesIn(kFailCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
