// A scratch directory per test and small helpers over the engine.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "isam/index_check.h"
#include "isam/isam.h"

// Gives each test its own directory under /tmp and removes it, with everything in it, afterwards.
// Derived fixtures have to run this SetUp before calling path(), which builds on dir_, and this
// TearDown after closing their files. The remaining helpers move whole files to and from byte
// vectors, run the index checker and decode little-endian numbers, so a test can inspect or alter
// a file behind the engine's back.
class IsamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/isam-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  static std::vector<unsigned char> read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write_all(const std::string& p, const std::vector<unsigned char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Prints the checker's findings into the failure message.
  static std::string check_text(const std::string& p) {
    isam::IndexCheckReport r = isam::index_check_file(p.c_str());
    // Notes are listed even for a clean report; only the heading depends on clean().
    std::string s = r.clean() ? "" : "damaged:";
    for (const isam::IndexProblem& q : r.problems)
      s += "\n  node " + std::to_string(q.node) + (q.damage ? " damage: " : " note: ") + q.text;
    return s;
  }
  static bool clean(const std::string& p) { return isam::index_check_file(p.c_str()).clean(); }

  std::string dir_;
};

// Sets the node cache's size for one scope and puts the earlier one back.
class CacheSizeForTest {
 public:
  // before_ is initialised ahead of the body, so it holds the size from before the change.
  explicit CacheSizeForTest(int buffers) : before_(idx_cache_buffers()) {
    EXPECT_EQ(idx_cache_set_buffers(buffers), kIdxOk);
  }
  ~CacheSizeForTest() { EXPECT_EQ(idx_cache_set_buffers(before_), kIdxOk); }
  CacheSizeForTest(const CacheSizeForTest&) = delete;
  CacheSizeForTest& operator=(const CacheSizeForTest&) = delete;

 private:
  int before_;
};

inline std::int16_t get16le(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
// Each byte is widened to unsigned before the shift: 0x80 or more shifted by 24 would not fit a
// signed int. The caller must make sure that four bytes exist at that offset.
inline std::int32_t get32le(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
                                   (static_cast<std::uint32_t>(b[at + 2]) << 16) |
                                   (static_cast<std::uint32_t>(b[at + 3]) << 24));
}
