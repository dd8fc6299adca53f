// Files marked to bypass a client cache (forced on here, on the local disk):
// they read the same bytes as an unmarked descriptor at any offset and
// size, find their length from the file itself (also after another
// descriptor made it longer or shorter), and lose the mark when closed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/uncached_file.h"

namespace {

class UncachedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/uncached-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    name_ = dir_ + "/DICCIO.dtc";
    uncached_simulate(true);
  }
  void TearDown() override {
    uncached_simulate(false);
    std::filesystem::remove_all(dir_);
  }

  // A file of n bytes, byte i holding i * 7 + 3.
  std::vector<char> make(std::size_t n) {
    std::vector<char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    FileHandle f = file_create(name_.c_str());
    EXPECT_GE(f, 0);
    EXPECT_EQ(file_pwrite(f, bytes.data(), n, 0), static_cast<long>(n));
    EXPECT_EQ(file_close(f), 0);
    return bytes;
  }

  std::string dir_, name_;
};

TEST_F(UncachedFile, ReadsTheSameBytesAsAPlainDescriptor) {
  const std::vector<char> bytes = make(3 * 4096 + 100);
  FileHandle marked = file_open(name_.c_str(), FileAccess::kReadWrite);
  ASSERT_GE(marked, 0);
  ASSERT_TRUE(file_bypass_client_cache(marked));
  EXPECT_TRUE(file_bypasses_client_cache(marked));
  struct {
    std::int64_t offset;
    std::size_t size;
  } cases[] = {
      {0, 4},      {0, 38},    {38, 38},         {4090, 38},  {4096, 4096}, {1, 3 * 4096},
      {12300, 100}, {12388, 100}, {12396, 10},    {20000, 10}, {0, 1 << 21},
  };
  for (const auto& c : cases) {
    std::vector<char> got(c.size, 'x');
    const long n = file_pread(marked, got.data(), c.size, c.offset);
    const std::int64_t left = static_cast<std::int64_t>(bytes.size()) - c.offset;
    const long want = left <= 0 ? 0 : static_cast<long>(std::min<std::int64_t>(left, static_cast<std::int64_t>(c.size)));
    ASSERT_EQ(n, want) << c.offset << "+" << c.size;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, bytes.begin() + c.offset)) << c.offset << "+" << c.size;
  }
  EXPECT_EQ(file_close(marked), 0);
}

TEST_F(UncachedFile, FindsTheLengthThatAnotherDescriptorMade) {
  make(38);
  FileHandle marked = file_open(name_.c_str(), FileAccess::kReadWrite);
  FileHandle other = file_open(name_.c_str(), FileAccess::kReadWrite);
  ASSERT_GE(marked, 0);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(file_bypass_client_cache(marked));
  EXPECT_EQ(file_length(marked), 38);
  const std::vector<char> slot(38, 'r');
  // Longer by a slot, past a block boundary, across many probe chunks; then
  // cut back: each time the length is the file's.
  for (std::int64_t end : {76, 4096, 4134, 200000, 200038, 4134, 0, 38}) {
    if (end == 0 || end < file_length(other)) {
      ASSERT_EQ(file_truncate(other, end), 0);
    } else {
      ASSERT_EQ(file_pwrite(other, slot.data(), 38, end - 38), 38);
      if (file_length(other) < end) {
        ASSERT_EQ(file_truncate(other, end), 0);
      }
    }
    EXPECT_EQ(file_length(marked), end);
  }
  // Its own writes, and its own cut.
  ASSERT_EQ(file_pwrite(marked, slot.data(), 38, 38), 38);
  EXPECT_EQ(file_length(marked), 76);
  ASSERT_EQ(byte_lock_wait(marked, 0), kByteLockOk);
  EXPECT_EQ(byte_unlock(marked, 0), kByteLockOk);
  ASSERT_EQ(file_truncate(marked, 40), 0);
  EXPECT_EQ(file_length(marked), 40);
  EXPECT_EQ(file_length(other), 40);
  EXPECT_EQ(file_close(other), 0);
  EXPECT_EQ(file_close(marked), 0);
}

TEST_F(UncachedFile, TheMarkEndsWithTheDescriptor) {
  make(10);
  FileHandle marked = file_open(name_.c_str(), FileAccess::kRead);
  ASSERT_TRUE(file_bypass_client_cache(marked));
  ASSERT_EQ(file_close(marked), 0);
  FileHandle again = file_open(name_.c_str(), FileAccess::kRead);  // likely the same number
  EXPECT_FALSE(file_bypasses_client_cache(again));
  EXPECT_EQ(file_length(again), 10);
  EXPECT_EQ(file_close(again), 0);
  // A local disk needs no bypass when nothing forces it.
  uncached_simulate(false);
  FileHandle plain = file_open(name_.c_str(), FileAccess::kRead);
  if (::getenv("DIC_TEST_BYPASS_CACHE") == nullptr) {
    EXPECT_FALSE(file_bypass_client_cache(plain));
  }
  EXPECT_EQ(file_close(plain), 0);
}

}  // namespace
