// Helpers of the dictionary program's flow tests: a scratch directory with
// the panel file, dictionaries written and read back through the table
// layer, and zelbra's main run in a child process on the headless console
// with keys typed step by step and the screen checked between the steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// DOS keyboard stream bytes of the keys the program uses.
namespace keys {
inline const std::string kEsc = "\x1b";
inline const std::string kReturn = "\r";
inline const std::string kTab = "\t";
inline const std::string kBackspace = "\b";
inline const std::string kLeft{"\0\x4b", 2};
inline const std::string kUp{"\0\x48", 2};
inline const std::string kDown{"\0\x50", 2};
inline const std::string kHome{"\0\x47", 2};
inline const std::string kEnd{"\0\x4f", 2};
inline const std::string kPgUp{"\0\x49", 2};
inline const std::string kPgDn{"\0\x51", 2};
inline const std::string kDel{"\0\x53", 2};
inline const std::string kF1{"\0\x3b", 2};
inline const std::string kF2{"\0\x3c", 2};
inline const std::string kF3{"\0\x3d", 2};
inline const std::string kF4{"\0\x3e", 2};
inline const std::string kF5{"\0\x3f", 2};
inline const std::string kShiftF1{"\0\x54", 2};
}  // namespace keys

// A working directory of its own for each test, holding a copy of DIC.PAN;
// the test runs inside it and it is removed afterwards.
class AppDir {
 public:
  AppDir();
  // The same on a file system of its own of disk_bytes (a tmpfs, mounted in
  // a mount namespace of the test process so that it cannot outlive it, and
  // unmounted at the end) when the process may mount one; otherwise an
  // ordinary directory, and small_disk() tells so.
  explicit AppDir(std::uintmax_t disk_bytes);
  ~AppDir();
  AppDir(const AppDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }
  bool small_disk() const { return mounted_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
  bool mounted_ = false;
};

// The screen of the headless console, read inside the program's process.
struct Screen {
  // The CP850 characters of row, from col, count cells.
  static std::string text(int row, int col, int count);
  // The whole row as CP850 characters.
  static std::string row(int row) { return text(row, 1, 80); }
  // The attribute byte of a cell.
  static int attr(int row, int col);
  static int beeps();
  static int cursor_row();
  static int cursor_col();
};

// Checks made inside the program's process; failures are reported to the
// test afterwards.
class Check {
 public:
  void equal(const std::string& what, const std::string& actual, const std::string& expected);
  void equal(const std::string& what, long actual, long expected);
  // The cells of row from col show expected (CP850).
  void at(int row, int col, const std::string& expected);
  void fail(const std::string& message);
};

struct FlowStep {
  std::string keys;                   // typed when the program waits
  std::function<void(Check&)> check;  // run when it waits again after them
};

struct FlowResult {
  int exit_code = -1;      // 128 + signal for a killed child
  int steps_checked = 0;
  std::string failures;    // empty when every check held
  std::vector<std::string> final_screen;  // the 25 rows (CP850) as the program ended
};

// Runs zelbra (dictionary_main with argv {"zelbra", args...}) in a child
// process in the current directory: the keys of each step are typed when
// the program waits, and the step's check runs when it waits once more.
// The last step's keys should end the program.  extra_env is set in the
// child only (NAME=VALUE).
FlowResult run_flow(const std::vector<FlowStep>& steps, const std::vector<std::string>& args = {},
                    const std::vector<std::string>& extra_env = {});

// run_flow by a user who may read the dictionary of the current directory
// but not write it: as root the child takes the user and group 65534
// (nobody), who may not write the test's directory; otherwise the files and
// the directory lose their write permission for the run.
FlowResult run_flow_as_reader(const std::vector<FlowStep>& steps);

// Runs body in a child process that has started the run time and opened
// the dictionary as zelbra does (panel 1 shown, slot 2 saved), without
// entering the main screen; the checks are reported as by run_flow.
FlowResult run_in_program(const std::function<void(Check&)>& body, const std::vector<std::string>& keys = {});

// Expects a flow that ran every check and ended with exit code 0.
void expect_clean_run(const FlowResult& result, int steps_with_checks);

// An entry value: direction, headword padded to 15, translation.
std::string entry(char direction, const std::string& headword, const std::string& translation);

// Writes DICCIO in the current directory through the table layer (in a
// child process): the values in record order (record n is values[n-1]);
// the values prefixed with "-" are deleted once all are in, leaving free
// slots.
void write_dictionary(const std::vector<std::string>& values, const char* name = "DICCIO");

// The records of name.dtc in record order, "-" for a deleted one (read from
// the file's bytes).
std::vector<std::string> data_records(const char* name = "DICCIO");

// The values met by a walk of name's index in key order (through the table
// layer, in a child process).
std::vector<std::string> index_walk(const char* name = "DICCIO");

// Expects name.dtc and name.idx to match: the index walk gives exactly the
// live records in key order, and the engine's checker finds the index sound.
void expect_dictionary_sound(const char* name = "DICCIO");

// Bytes of the variable block that a resume file holds after its screen.
size_t resume_block_size();

// The live records of the dictionary, in record order.
std::vector<std::string> live_records(const char* name = "DICCIO");
