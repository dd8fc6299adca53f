// Helpers of the dictionary program's flow tests.
#include "tests/app/app_fixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "app/dictionary.h"
#include "dictionary/dictionary_table.h"
#include "app/library.h"
#include "app/variables.h"
#include "isam/index_check.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "runtime/program.h"
#include "screen/error_display.h"
#include "tables/tables.h"

namespace fs = std::filesystem;

namespace {

// The report and the exit code are all that comes back from a child: its memory, flow_next and
// flow_failures included, is a copy that the parent never sees. The name is relative, so the
// parent and child must share the current directory.
constexpr char kReportFile[] = "flow-report.txt";
constexpr char kWalkFile[] = "index-walk.txt";

// A counted string from a byte string.
struct Counted {
  explicit Counted(const std::string& s) {
    // One byte holds the length, so a longer text is cut: 300 characters leave bytes[0] at 255 and
    // the first 255 characters behind it.
    bytes[0] = static_cast<Byte>(s.size() > 255 ? 255 : s.size());
    for (int i = 0; i < bytes[0]; ++i) bytes[i + 1] = static_cast<Byte>(s[i]);
  }
  Byte bytes[256]{};
};

std::string text_of(ConstCountedString s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Runs body in a child process and returns its exit code (128 + signal).
int in_child(const std::function<void()>& body) {
  // Output still buffered at the fork would exist in both processes and be written twice.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    console_use_headless();
    body();
    std::fflush(nullptr);
    // A body that returns ends here without atexit handlers, so no report is written on this path.
    // The bodies that need flow_report call program_exit themselves.
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by SIGKILL (9) gives 137; one that exits with 31 gives 31.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// State of the flow in the child process.
const std::vector<FlowStep>* flow_steps = nullptr;
// Index of the step whose keys were typed last, and so also the number of steps already finished,
// which the report gives as its first line.
size_t flow_next = 0;
std::string flow_failures;

// The hook runs at every empty key check once the keys are used up, also
// where the program only looks for a key in passing (a key aborts the
// printing); the program waits for a key when it keeps finding none.
constexpr int kChecksOfAWait = 200;
int idle_checks = 0;

// Drives a flow: each time the program has waited long enough, the current step is checked and the
// next step's keys are typed. After the last step it types nothing more, so the program must end
// on the keys it already has.
void flow_idle() {
  if (flow_steps == nullptr || flow_next >= flow_steps->size()) return;
  if (++idle_checks < kChecksOfAWait) return;
  idle_checks = 0;
  Check check;
  const FlowStep& step = (*flow_steps)[flow_next];
  // The check runs before flow_next moves on, because Check::fail takes the step number from it.
  if (step.check) step.check(check);
  ++flow_next;
  if (flow_next < flow_steps->size()) headless_type_when_waiting((*flow_steps)[flow_next].keys);
}

// Written at the child's exit: the steps checked, the final screen, then
// the failures.
void flow_report() {
  std::ofstream out(kReportFile, std::ios::binary);
  out << flow_next << "\n";
  for (int row = 1; row <= 25; ++row) out << Screen::row(row) << "\n";
  out << flow_failures;
}

// Reads the layout of flow_report back in the same order: count, 25 rows, failures. With no report
// file, only the exit code is filled in. An empty one, as run_flow_as_reader prepares, gives 25
// blank rows.
FlowResult read_report(int exit_code) {
  FlowResult result;
  result.exit_code = exit_code;
  std::ifstream in(kReportFile, std::ios::binary);
  if (in) {
    in >> result.steps_checked;
    // Extraction stops before the newline that follows the count; left in place, it would shift
    // every row by one byte.
    in.get();
    for (int row = 1; row <= 25; ++row) {
      std::string line(80, ' ');
      // Rows are read by width and not by line end, as a screen cell may hold any byte, a newline
      // among them.
      in.read(line.data(), 80);
      in.get();
      result.final_screen.push_back(line);
    }
    std::stringstream rest;
    rest << in.rdbuf();
    result.failures = rest.str();
  }
  std::remove(kReportFile);
  return result;
}

// Shows control bytes and CP850 letters of a text readably in a message.
std::string shown(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that a letter such as 0x82 takes the hex branch and prints as \x82, without sign
  // extension.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// Mounts a tmpfs of bytes on dir.  The test process first takes a mount
// namespace of its own, its mounts private, so that the file system is
// gone with the process even when it dies before unmounting.
bool mount_small_disk(const fs::path& dir, std::uintmax_t bytes) {
  // Static, so the namespace is taken once per process and a refusal is remembered. Children
  // forked later inherit it and see the mounted disk.
  static const bool own_namespace =
      ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!own_namespace) return false;
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

}  // namespace

AppDir::AppDir() : AppDir(0) {}

AppDir::AppDir(std::uintmax_t disk_bytes) {
  previous_ = fs::current_path();
  std::random_device random;
  dir_ = fs::temp_directory_path() / ("dic-app-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  fs::create_directories(dir_);
  // Mounting needs root; without it, or when the mount fails, mounted_ tells that the directory is
  // an ordinary one with no size limit. The mount comes before the copy and the change of
  // directory, since it would hide a file already there.
  if (disk_bytes > 0 && ::geteuid() == 0) mounted_ = mount_small_disk(dir_, disk_bytes);
  fs::copy_file(fs::path(DIC_BIN_DIR) / "DIC.PAN", dir_ / "DIC.PAN");
  fs::current_path(dir_);
}

AppDir::~AppDir() {
  // The process leaves the directory first, then the mount goes, since a mount point cannot be
  // removed. MNT_DETACH works even while something still has a file open there.
  fs::current_path(previous_);
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string Screen::text(int row, int col, int count) {
  std::string out;
  // A cell holds the character in its low byte and the attribute above it: 0x1F41 is the letter A
  // with attribute 0x1F.
  for (int i = 0; i < count; ++i) out += static_cast<char>(headless_cell(row, col + i) & 0xff);
  return out;
}

int Screen::attr(int row, int col) { return headless_cell(row, col) >> 8; }
int Screen::beeps() { return headless_beeps(); }
int Screen::cursor_row() { return headless_cursor_row(); }
int Screen::cursor_col() { return headless_cursor_col(); }

// Only collects the message, so the flow goes on and later steps can report too; the parent gets
// the text through the report.
void Check::fail(const std::string& message) { flow_failures += "step " + std::to_string(flow_next + 1) + ": " + message + "\n"; }

void Check::equal(const std::string& what, const std::string& actual, const std::string& expected) {
  if (actual != expected) fail(what + ": " + shown(actual) + ", expected " + shown(expected));
}

void Check::equal(const std::string& what, long actual, long expected) {
  if (actual != expected) fail(what + ": " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

void Check::at(int row, int col, const std::string& expected) {
  equal("row " + std::to_string(row) + " col " + std::to_string(col),
        Screen::text(row, col, static_cast<int>(expected.size())), expected);
}

namespace {

FlowResult flow(const std::vector<FlowStep>& steps, const std::vector<std::string>& args,
                const std::vector<std::string>& extra_env, const std::function<void()>& before) {
  const int code = in_child([&] {
    if (before) before();
    // putenv keeps the pointer itself and makes no copy; the strings belong to the caller's
    // vector, which outlives the child's run.
    for (const std::string& setting : extra_env) ::putenv(const_cast<char*>(setting.c_str()));
    flow_steps = &steps;
    flow_next = 0;
    if (!steps.empty()) headless_type_when_waiting(steps[0].keys);
    headless_on_idle(flow_idle);
    std::atexit(flow_report);
    std::vector<std::string> arguments{"zelbra"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once the vector is complete, because growing it would move the
    // strings.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    dictionary_main(static_cast<int>(arguments.size()), argv.data());
    program_exit(0);
  });
  return read_report(code);
}

}  // namespace

FlowResult run_flow(const std::vector<FlowStep>& steps, const std::vector<std::string>& args,
                    const std::vector<std::string>& extra_env) {
  // A report left by an earlier run must not pass for that of a child that dies before writing its
  // own.
  std::remove(kReportFile);
  return flow(steps, args, extra_env, nullptr);
}

FlowResult run_flow_as_reader(const std::vector<FlowStep>& steps) {
  std::remove(kReportFile);
  // The report is written by the child, which may not create files here.
  std::ofstream(kReportFile).close();
  // Read and write for everybody (0666), so that the child can fill the file even under another
  // user.
  fs::permissions(kReportFile, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                   ~fs::perms::others_exec);
  const bool root = ::geteuid() == 0;
  std::vector<fs::path> frozen;
  // Root is not bound by permission bits, so as root the child changes its user instead and the
  // files stay as they are.
  if (!root) {
    for (const auto& f : fs::directory_iterator(".")) {
      if (f.path().filename() == kReportFile) continue;
      fs::permissions(f.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      frozen.push_back(f.path());
    }
    frozen.push_back(fs::current_path());
    fs::permissions(".", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  FlowResult result = flow(steps, {}, {}, [root] {
    constexpr id_t kNobody = 65534;
    // The group goes first: once the user is no longer root, setgid would be refused. Exit code
    // 125 marks a failed change.
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) std::_Exit(125);
  });
  for (const fs::path& p : frozen) fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
  return result;
}

FlowResult run_in_program(const std::function<void(Check&)>& body, const std::vector<std::string>& keys) {
  std::remove(kReportFile);
  const int code = in_child([&] {
    std::string typed;
    for (const std::string& k : keys) typed += k;
    headless_type_when_waiting(typed);
    std::atexit(flow_report);
    char name[] = "zelbra";
    char* argv[] = {name, nullptr};
    screen_connect_runtime();
    runtime_start(1, argv, variables_start(), variables_end());
    variables_settle();
    dictionary_open();
    panel_file_open(string_from_text("DIC.PAN"));
    panel_display(1);
    screen_save_slot(2);
    Check check;
    body(check);
    // Reached only when the body returns, so a steps_checked of 0 means that it ended the program
    // early.
    flow_next = 1;
    program_exit(0);
  });
  return read_report(code);
}

void expect_clean_run(const FlowResult& result, int steps_with_checks) {
  EXPECT_EQ(result.failures, "");
  EXPECT_EQ(result.exit_code, 0);
  // Steps without a check count too, since flow_idle moves past them in the same way.
  EXPECT_EQ(result.steps_checked, steps_with_checks);
}

std::string entry(char direction, const std::string& headword, const std::string& translation) {
  std::string value(1, direction);
  // Pads or cuts the headword to 15 bytes, so the translation starts at offset 16: "casa" with
  // "house" gives 1 + 15 + 5 = 21 bytes.
  value += (headword + std::string(15, ' ')).substr(0, 15);
  return value + translation;
}

// A leading '-' marks a value to be appended without it and then deleted: {"a", "-b", "c"} appends
// three records and deletes record 2.
void write_dictionary(const std::vector<std::string>& values, const char* name) {
  const int code = in_child([&] {
    TableDesc table;
    FieldDesc field;
    dictionary_table_declare(&table, &field, kEntryIndexed);
    table_list = &table;
    field_list = &field;
    table_use(&table, Counted(name).bytes);
    for (const std::string& v : values) {
      const bool deleted = !v.empty() && v[0] == '-';
      record_append(&table, {Counted(deleted ? v.substr(1) : v).bytes});
    }
    for (size_t i = 0; i < values.size(); ++i)
      if (!values[i].empty() && values[i][0] == '-') record_delete(&table, static_cast<double>(i + 1));
    table_close(&table);
  });
  ASSERT_EQ(code, 0) << "writing the dictionary";
}

// Reads the file directly, without the table layer, so it can serve as a second opinion on it. A
// deleted record stays in the list as "-", which keeps record n at position n - 1.
std::vector<std::string> data_records(const char* name) {
  std::ifstream in(std::string(name) + ".dtc", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> records;
  constexpr size_t kSlot = 38;
  // The first slot is skipped and an incomplete last one ignored. Record 1 takes bytes 38 to 75:
  // its deletion mark at 38, its text from 39, its length at 75.
  for (size_t at = kSlot; at + kSlot <= bytes.size(); at += kSlot) {
    if (static_cast<unsigned char>(bytes[at]) != 0) {
      records.push_back("-");
      continue;
    }
    const size_t length = static_cast<unsigned char>(bytes[at + 37]);
    records.emplace_back(&bytes[at + 1], length > 36 ? 36 : length);
  }
  return records;
}

std::vector<std::string> live_records(const char* name) {
  std::vector<std::string> live;
  for (const std::string& r : data_records(name))
    if (r != "-") live.push_back(r);
  return live;
}

std::vector<std::string> index_walk(const char* name) {
  std::remove(kWalkFile);
  const int code = in_child([&] {
    TableDesc table;
    FieldDesc field;
    dictionary_table_declare(&table, &field, kEntryIndexed);
    table_list = &table;
    field_list = &field;
    table_use(&table, Counted(name).bytes);
    std::ofstream out(kWalkFile, std::ios::binary);
    record_locate_string(&field, Counted("").bytes, locate_ge);
    // The locate and each record_goto set the status that ends the walk, so it must be tested
    // before a field is read.
    while (table_status == 0) {
      out << text_of(field_get_string(&field)) << "\n";
      record_goto(&table, index_next_record(&field));
    }
    out.close();
    table_close(&table);
  });
  EXPECT_EQ(code, 0) << "walking the index";
  std::vector<std::string> values;
  std::ifstream in(kWalkFile, std::ios::binary);
  for (std::string line; std::getline(in, line);) values.push_back(line);
  std::remove(kWalkFile);
  return values;
}

void expect_dictionary_sound(const char* name) {
  std::vector<std::string> live = live_records(name);
  std::stable_sort(live.begin(), live.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      // Bytes compare unsigned, which puts a letter such as 0x82 after 'z' (0x7A).
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  // Comparing whole sequences finds a missing entry, an extra one and a wrong order alike.
  EXPECT_EQ(index_walk(name), live) << "the index of " << name << " against its live records";
  const isam::IndexCheckReport report = isam::index_check_file((std::string(name) + ".idx").c_str());
  EXPECT_TRUE(report.clean()) << "index checker: " << (report.problems.empty() ? "unreadable" : report.problems[0].text);
  EXPECT_EQ(report.entries, static_cast<long>(live.size()));
}

size_t resume_block_size() {
  return static_cast<size_t>(static_cast<char*>(variables_end()) - static_cast<char*>(variables_start()));
}
