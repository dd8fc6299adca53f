// Shared helpers of the table layer tests: a scratch working directory per
// test, table declarations built at run time, counted strings from text,
// raw access to data files, and running code in a child process whose exit
// code is the error number that error_exit ended it with.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tables/tables.h"

// A counted string held by value.
class Text {
 public:
  Text(const std::string& s);  // NOLINT: implicit for brevity in tables of cases
  Text(const char* s) : Text(std::string(s)) {}  // NOLINT
  ConstCountedString cs() const { return bytes_.data(); }
  operator ConstCountedString() const { return bytes_.data(); }  // NOLINT
  operator FieldValue() const { return FieldValue(bytes_.data()); }  // NOLINT
 private:
  std::array<Byte, 256> bytes_{};
};

// The text of a counted string.
std::string str(ConstCountedString s);

struct FieldShape {
  char type;
  int width;
  char index_kind;
};

// Declared tables and fields, linked into table_list and field_list in the
// order they are added.  Destroying it closes every table and resets the
// ring, so that each test starts from the state of a fresh program.
class Schema {
 public:
  Schema() = default;
  Schema(const Schema&) = delete;
  ~Schema();
  // Declares a table with the given fields; returns it.
  TableDesc* table(std::vector<FieldShape> fields, bool shared = false);
  // The i-th field of a table declared here.
  FieldDesc* field(TableDesc* t, int i);

 private:
  std::deque<TableDesc> tables_;
  std::deque<FieldDesc> fields_;
};

// Resets the table layer's globals (lists, ring) after closing every table.
void reset_table_layer();

// A fresh working directory for the test, removed afterwards.  Before it
// goes, every index file left in it must pass the engine's index checker
// (declare the ScratchDir before the Schema, so that the tables are closed
// by then).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::filesystem::path path() const { return dir_; }
  // For a test that leaves a deliberately broken index file.
  void skip_index_check() { check_indexes_ = false; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
  bool check_indexes_ = true;
};

// Runs body in a forked child on the headless console (error_exit's key
// wait is answered at once) and returns the child's exit code; a body that
// returns gives 0, a signal gives 128 + its number.
int exit_code_of(const std::function<void()>& body, const char* keys = "\r");

// Whole-file bytes and patches, by plain standard streams.
std::vector<Byte> file_bytes(const std::string& name);
void patch_file(const std::string& name, long offset, const std::vector<Byte>& bytes);
void write_file(const std::string& name, const std::vector<Byte>& bytes);
std::vector<Byte> le32(std::int32_t v);

// Values of a text field over the records 1..count in record order, with
// "-" for a deleted record.
std::vector<std::string> records_in_order(FieldDesc* text_field);
// Record numbers visited by a walk of the field's index from its first key
// (record_locate_string with locate_ge on the empty string, then
// index_next_record).
std::vector<std::int32_t> walk_index(FieldDesc* field);

// Runs the engine's index checker over the named index file and expects it
// clean.
void expect_index_clean(const std::string& index_file);
