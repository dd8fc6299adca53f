/*
 * Each run goes through a shell and leaves its traces in files below the scratch base. run saves
 * the keys, joins a command line from quoted pieces, waits for crovin to end, then reads back its
 * output, the stub calls and the snapshots. The stub scripts and run share the file "calls", which
 * is deleted before each start, as is "screen", so that a Result holds the traces of one run.
 */
#include "tests/launcher/crovin_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace crovin_test {

namespace {

// Single quotes stop the shell from expanding anything. A quote inside closes the string, adds an
// escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// A file that cannot be opened reads as empty, so a run in which no stub was called gives no calls
// rather than an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<Snapshot> parse_snapshots(const std::string& text) {
  std::vector<Snapshot> result;
  std::vector<std::string> lines = lines_of(text);
  std::size_t i = 0;
  // A snapshot is 53 lines: header, cursor, beeps, 25 rows of text and 25 rows of attributes. A
  // shorter remainder at the end is ignored.
  while (i + 53 <= lines.size()) {
    Snapshot s;
    if (lines[i].rfind("=== ", 0) != 0) throw std::runtime_error("bad snapshot header: " + lines[i]);
    s.event = lines[i].substr(4);
    std::sscanf(lines[i + 1].c_str(), "cursor %d %d", &s.cursor_row, &s.cursor_column);
    std::sscanf(lines[i + 2].c_str(), "beeps %d", &s.beeps);
    for (int r = 0; r < 25; ++r) s.rows[r] = lines[i + 3 + r];
    // Attribute rows hold two hex digits a cell, so cell c starts at character 2 * c.
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        s.attributes[r][c] =
            static_cast<std::uint8_t>(std::stoi(lines[i + 28 + r].substr(static_cast<std::size_t>(2 * c), 2), nullptr, 16));
    result.push_back(s);
    i += 53;
  }
  return result;
}

}  // namespace

std::string Snapshot::text_at(int row, int column, std::size_t count) const {
  return rows[row - 1].substr(static_cast<std::size_t>(column - 1), count);
}

std::string Snapshot::screen() const {
  std::string s;
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "crovin-XXXXXX").string();
  // mkdtemp replaces the X's within pattern itself, so base_ can be set only after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  base_ = pattern;
  fs::create_directories(work());
  fs::create_directories(root());
  fs::create_directories(base_ / "stubs");
  // The stubs record their call; descom also installs a dictionary.
  write("stubs/reboot", "#!/bin/sh\necho \"reboot$*\" >> " + quoted((base_ / "calls").string()) + "\n");
  write("stubs/descom", "#!/bin/sh\necho \"descom $* in $(pwd)\" >> " + quoted((base_ / "calls").string()) +
                            "\n: > DICCIO.DTC\n");
  // A file written through a stream is not executable, and the stubs must be to run from PATH.
  fs::permissions(base_ / "stubs/reboot", fs::perms::owner_all);
  fs::permissions(base_ / "stubs/descom", fs::perms::owner_all);
}

Scratch::~Scratch() {
  // With an error code remove_all reports a failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(base_, ignored);
}

void Scratch::write(const fs::path& path, const std::string& bytes) const {
  fs::path full = base_ / path;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Scratch::read(const fs::path& path) const { return slurp(base_ / path); }

void Scratch::remove_descom_stub() const { fs::remove(base_ / "stubs/descom"); }

Result Scratch::run(const std::string& keys, const std::vector<std::string>& environment, bool snapshots) const {
  write("keys", keys);
  fs::remove(base_ / "screen");
  fs::remove(base_ / "calls");
  std::string command = "cd " + quoted(work().string()) + " && env";
  // The stubs come first on PATH, always: the machine's own reboot is never
  // reachable from a test.
  command += " PATH=" + quoted((base_ / "stubs").string() + ":/usr/bin:/bin");
  if (snapshots)
    command += " DIC_CONSOLE=headless DIC_HEADLESS_INPUT=stdin DIC_HEADLESS_SNAPSHOTS=" +
               quoted((base_ / "screen").string());
  command += " DIC_TEST_SEARCH_ROOT=" + quoted(root().string());
  for (const std::string& e : environment) command += " " + quoted(e);
  command += " " + quoted(std::string(DIC_BIN_DIR) + "/crovin");
  command += " < " + quoted((base_ / "keys").string()) + " > " + quoted((base_ / "out").string());
  int status = std::system(command.c_str());
  Result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(base_ / "out");
  r.calls = lines_of(slurp(base_ / "calls"));
  r.snapshots = parse_snapshots(slurp(base_ / "screen"));
  return r;
}

}  // namespace crovin_test
