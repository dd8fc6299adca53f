// Helpers of the dicmd tests: a dictionary directory of its own for each
// test, dictionaries written through the table layer, and dicmd run as the
// user runs it, with its output, errors and exit code read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/installer_files.h"

namespace dicmd_test {

// A fresh directory, removed with everything in it when the object goes:
// the tools' tests share one.
using ScratchDir = installer_test::ScratchDir;

// An entry value in CP850 from UTF-8 texts: the direction letter, the
// headword padded to 15, the translation.
std::string entry(char direction, const std::string& headword_utf8, const std::string& translation_utf8);

// Writes DICCIO.dtc and DICCIO.idx in dir with these values, in this order,
// through the table layer (the directory must hold no dictionary yet).
void write_dictionary(const std::filesystem::path& dir, const std::vector<std::string>& values);
// Deletes record n of the dictionary in dir through the table layer.
void delete_record(const std::filesystem::path& dir, int n);

// Every live value of the dictionary in dir, in record order, read through
// the table layer.
std::vector<std::string> read_values(const std::filesystem::path& dir);
// The live values by record number (0 where a record is deleted).
std::vector<std::string> read_records(const std::filesystem::path& dir);

struct Outcome {
  int status = -1;   // exit code, or 128 + the signal that ended it
  std::string out;
  std::string err;
  long peak_kb = 0;  // the program's largest resident size
};

// Runs build/bin/dicmd with these arguments, DIC_HOME set to home, in the
// directory cwd (home when empty), standard input from stdin_file (or
// /dev/null), extra environment entries "NAME=value".
Outcome dicmd(const std::filesystem::path& home, const std::vector<std::string>& args,
          const std::string& stdin_file = "", const std::vector<std::string>& env = {},
          const std::filesystem::path& cwd = {});

// dicmd started as dicmd() runs it, and not waited for: a test reads what it
// has said on standard error so far (that it waits, say) while it runs, and
// finish() waits for its end and gives its outcome (the destructor does too,
// if finish() was not called).
class DicmdRun {
 public:
  DicmdRun(const std::filesystem::path& home, const std::vector<std::string>& args,
           const std::string& stdin_file = "", const std::vector<std::string>& env = {},
           const std::filesystem::path& cwd = {});
  ~DicmdRun();
  DicmdRun(const DicmdRun&) = delete;
  DicmdRun& operator=(const DicmdRun&) = delete;

  std::string err_so_far() const;
  Outcome finish();

 private:
  int pid_ = -1;
  std::string out_name_ = "/tmp/dicmd-out-XXXXXX";
  std::string err_name_ = "/tmp/dicmd-err-XXXXXX";
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool finished_ = false;
  Outcome outcome_;
};

std::string bin_path(const std::string& program);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// The two files of the dictionary in dir, byte for byte.
std::string dictionary_bytes(const std::filesystem::path& dir);

}  // namespace dicmd_test
