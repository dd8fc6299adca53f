// Runs crovin as a subprocess in a scratch working directory, with stub
// programs "reboot" and "descom" first on PATH, its console headless with screen snapshots
// and its keys from a byte string; collects exit code, standard output, the
// stub calls and the screen snapshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace crovin_test {

namespace fs = std::filesystem;

// One screen snapshot written by crovin's console.
struct Snapshot {
  std::string event;  // "key", "run", "exit <code>"
  int cursor_row = 0, cursor_column = 0;
  int beeps = 0;
  std::string rows[25];        // 80 CP850 bytes each
  std::uint8_t attributes[25][80] = {};

  // The bytes at (row, column), 1-based, for count cells.
  std::string text_at(int row, int column, std::size_t count) const;
  std::uint8_t attribute_at(int row, int column) const { return attributes[row - 1][column - 1]; }
  // The whole screen as one string of 25 rows joined by "\n".
  std::string screen() const;
};

struct Result {
  int exit_code = -1;
  std::string out;                 // standard output
  std::vector<std::string> calls;  // one line per stub call: "reboot" / "descom <args> in <cwd>"
  std::vector<Snapshot> snapshots;
};

// A scratch tree: work/ is crovin's working directory, root/ its search
// root, stubs/ the stub programs. Removed on destruction.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& base() const { return base_; }
  fs::path work() const { return base_ / "work"; }
  fs::path root() const { return base_ / "root"; }

  // Creates a file (and its directories) below base with the given bytes.
  void write(const fs::path& path, const std::string& bytes) const;
  std::string read(const fs::path& path) const;

  // Leaves the descom stub out of PATH.
  void remove_descom_stub() const;

  // Runs crovin with keys on standard input and extra environment
  // variables ("NAME=value"). Without snapshots, the console draws on
  // standard output as on a terminal, and out holds that stream.
  Result run(const std::string& keys, const std::vector<std::string>& environment = {},
             bool snapshots = true) const;

 private:
  fs::path base_;
};

}  // namespace crovin_test
