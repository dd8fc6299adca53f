// Helpers of the installer tests: scratch directories, the small word list
// fixture compressed the way Debian ships it, reading the archive back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace installer_test {

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string fixture_path(const std::string& name);
std::string bin_path(const std::string& program);

// Compresses `source` into the gzip file `target`.
void gzip_file(const std::string& source, const std::string& target);

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a shell command line; returns its exit status (-1 when it did not
// exit normally) and its standard output and error in `output`.
int run(const std::string& command, std::string* output = nullptr);

// Runs `command` through /bin/sh in `directory` with standard input from
// /dev/null, its files limited to `max_file_bytes` (0: no limit); with
// `ignore_size_signal` an oversized write fails with EFBIG instead of
// killing the program.  Returns the exit status, or 128 + the signal that
// ended it; the output lands in `output`.
int run_limited(const std::string& directory, const std::string& command, long max_file_bytes,
                bool ignore_size_signal, std::string* output = nullptr);

// Converts the fixture into `archive` with the dictconv program.
void convert_fixture(const ScratchDir& dir, const std::string& archive);

}  // namespace installer_test
