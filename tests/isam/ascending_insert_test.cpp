// Insertion in rising order (idx_insert_ascending) gives what idx_insert
// gives: the same result for every call and the same file, byte for byte,
// from a new file or one with entries already there, through leaf splits,
// splits of the upper levels and new roots. And a file whose writes wait for
// its close ends as the same file written through, its spare nodes on the
// disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "isam_fixture.h"

namespace {

struct Entry {
  int index;
  std::string key;
  std::int32_t record;
};
using Entries = std::vector<Entry>;

// Keys of `width` characters, the number at their end.
std::string key_of(int i, int width) {
  char number[16];
  std::snprintf(number, sizeof number, "%07d", i);
  std::string k = "ENTRADA-" + std::string(static_cast<std::size_t>(width), '.');
  k.resize(static_cast<std::size_t>(width) - 7);
  return k + number;
}

Entries numbered(int from, int to, int step, int width, int index = 1) {
  Entries out;
  for (int i = from; i <= to; i += step) out.push_back({index, key_of(i, width), 100 + i});
  return out;
}

Entries joined(Entries a, const Entries& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  Entries before;   // in the file, closed and opened again, before the insertions
  Entries added;    // inserted into both files
  Entries removed = {};  // deleted from `before` before the file is closed
  bool search_between = false;  // a search for the first entry before each insertion
  bool cut_short = false;       // the root's last separator taken out (cut_short_split)
};

// Takes the last separator out of the root of a file's bytes, as a split
// stopped before its parent named its new node leaves it: the leaves after
// the one the separator bounded are then reached along the leaf chain only.
void cut_short_split(std::vector<unsigned char>& bytes) {
  const std::size_t root = 1024 * static_cast<std::size_t>(get16le(bytes, 1) + 1);
  const int count = get16le(bytes, root + 2);
  std::size_t off = root + 12;
  for (int i = 0; i + 1 < count; ++i) off += 1 + bytes[off];
  const int size = 1 + bytes[off];
  std::fill(bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off) + size, 0);
  const int free = get16le(bytes, root + 4) + size;
  bytes[root + 2] = static_cast<unsigned char>(count - 1);
  bytes[root + 4] = static_cast<unsigned char>(free & 0xFF);
  bytes[root + 5] = static_cast<unsigned char>(free >> 8);
}

std::vector<Case> cases() {
  // One key text under rising record numbers, one (key, record) twice.
  Entries same_key;
  for (int r = 1; r <= 120; ++r) same_key.push_back({1, "CASA", r});
  const Entry twice = same_key[59];
  same_key.insert(same_key.begin() + 60, twice);
  // The odd numbers between the even ones there, and entries that are
  // there already.
  Entries between = numbered(1, 3999, 2, 24);
  for (int i : {0, 700, 3998}) between.insert(between.begin() + i / 2, {1, key_of(i, 24), 100 + i});
  // Out of order: the insertions that do not follow go in as any do.
  Entries shuffled = numbered(0, 2999, 1, 30);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  return {
      {"OneEntryIntoANewFile", {}, numbered(5, 5, 1, 20)},
      // 36 entries of 20 characters fill a leaf: a split and a new root.
      {"TheFirstLeafSplitAndANewRoot", {}, numbered(0, 40, 1, 20)},
      {"ThousandsOfShortKeysThreeLevels", {}, numbered(0, 19999, 1, 12)},
      // Few entries to a node: upper levels split, the root grows often.
      {"LongKeysFiveLevels", {}, numbered(0, 2999, 1, 90)},
      // A search before each insertion goes down another path, which a
      // split of the insertion must not take for its own.
      {"LongKeysWithSearchesBetween", {}, numbered(0, 2999, 1, 90), {}, true},
      // Leaves emptied or cut short keep their separators: the entries put
      // back belong to the leaf on the right once they pass a separator,
      // whatever the leaf on the left ends with.
      {"IntoLeavesEmptiedByDeletions", numbered(0, 5999, 1, 24), numbered(1500, 3999, 1, 24),
       joined(numbered(1500, 3999, 1, 24), numbered(4000, 4999, 3, 24))},
      {"BetweenTheEntriesOfAFileThere", numbered(0, 3998, 2, 24), between},
      // The last leaf of index 1 has index 2's first one on its right.
      {"AnIndexWithAnotherAfterIt", numbered(0, 1999, 1, 40, 2),
       joined(numbered(0, 2499, 1, 40, 1), numbered(3000, 3099, 1, 40, 3))},
      {"OneKeyTextUnderManyRecords", {}, same_key},
      // Three leaves of even numbers, the third not named by the root: past
      // the start of the third, an entry belongs there, not at the end of
      // the second.
      {"AfterASplitCutShort", numbered(0, 198, 2, 20), numbered(131, 161, 2, 20), {}, false, true},
      {"OutOfOrder", numbered(0, 500, 5, 30), shuffled},
  };
}

struct Mode {
  const char* name;
  char open_mode;
  bool deferred;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class AscendingInsertTest : public IsamTest, public ::testing::WithParamInterface<Mode> {
 protected:
  // Makes the file with `before`, closed, and opens it again as the mode says.
  void open_with(IndexHandle* h, const std::string& p, const Case& c) {
    ASSERT_EQ(idx_create(h, p.c_str(), 'E'), kIdxOk);
    for (const Entry& e : c.before) ASSERT_EQ(idx_insert(h, e.index, e.key.c_str(), e.record, nullptr, 0), kIdxOk);
    for (const Entry& e : c.removed) ASSERT_EQ(idx_delete(h, e.index, e.key.c_str(), e.record), kIdxOk);
    ASSERT_EQ(idx_close(h), kIdxOk);
    if (c.cut_short) {
      std::vector<unsigned char> bytes = read_all(p);
      cut_short_split(bytes);
      write_all(p, bytes);
    }
    ASSERT_EQ(idx_open(h, p.c_str(), GetParam().open_mode), kIdxOk);
    if (GetParam().deferred) {
      ASSERT_EQ(idx_defer_writes(h), kIdxOk);
    }
  }
};

// The entry under the cursor of index, and the two after it.
std::string around_cursor(IndexHandle* h, int index) {
  std::string out;
  for (int i = 0; i < 2; ++i) {
    const std::int16_t r = idx_next(h, index, nullptr, 0);
    out += std::to_string(r) + " " + (r == kIdxOk ? std::string(h->key) + "/" + std::to_string(h->record_number) : "") +
           "; ";
  }
  return out;
}

TEST_P(AscendingInsertTest, GivesTheResultsAndTheFileOfInsertingOneByOne) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string one = path("one.idx"), ascending = path("ascending.idx");
    IndexHandle a{}, b{};
    open_with(&a, one, c);
    open_with(&b, ascending, c);
    // Each file's search right before its insertion.
    const Entry& first = c.added.front();
    auto search = [&](IndexHandle* h) {
      return c.search_between ? idx_find(h, first.index, first.key.c_str(), first.record, nullptr, 0) : 0;
    };
    for (std::size_t i = 0; i < c.added.size(); ++i) {
      const Entry& e = c.added[i];
      const std::int16_t found = search(&a);
      const std::int16_t want = idx_insert(&a, e.index, e.key.c_str(), e.record, nullptr, 0);
      ASSERT_EQ(search(&b), found);
      ASSERT_EQ(idx_insert_ascending(&b, e.index, e.key.c_str(), e.record, nullptr, 0), want)
          << "insertion " << i << ": " << e.key << "/" << e.record;
    }
    // The cursor stands on the entry inserted last.
    const int index = c.added.back().index;
    EXPECT_EQ(around_cursor(&b, index), around_cursor(&a, index));
    ASSERT_EQ(idx_close(&a), kIdxOk);
    ASSERT_EQ(idx_close(&b), kIdxOk);
    const std::vector<unsigned char> want = read_all(one);
    EXPECT_TRUE(read_all(ascending) == want) << "the files differ";
    if (!c.cut_short) {
      EXPECT_TRUE(clean(ascending)) << check_text(ascending);
    }
    std::remove(one.c_str());
    std::remove(ascending.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AscendingInsertTest,
                         ::testing::Values(Mode{"ExclusiveWrittenAtClose", 'E', true},
                                           Mode{"ExclusiveWrittenThrough", 'E', false},
                                           Mode{"Shared", 'S', false}),
                         [](const ::testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

// Whether every byte of the file is on the disk: no hole before its end.
bool without_holes(const std::string& p) {
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  ::close(fd);
  return hole == end;
}

// Writes that wait for the close, against the same insertions written
// through: the same file but for the header's change counter, which the
// file written through moved at every header write. The spare nodes a
// split takes later are on the disk, as a file written through has them,
// so that the split does not wait for room the disk may not have.
TEST_F(IsamTest, AFileWrittenAtItsCloseIsTheFileWrittenThrough) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> files[2];
    for (const bool deferred : {false, true}) {
      const std::string p = path(deferred ? "deferred.idx" : "through.idx");
      IndexHandle h{};
      ASSERT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxOk);
      for (const Entry& e : c.before) ASSERT_EQ(idx_insert(&h, e.index, e.key.c_str(), e.record, nullptr, 0), kIdxOk);
      for (const Entry& e : c.removed) ASSERT_EQ(idx_delete(&h, e.index, e.key.c_str(), e.record), kIdxOk);
      ASSERT_EQ(idx_close(&h), kIdxOk);
      if (c.cut_short) {
      std::vector<unsigned char> bytes = read_all(p);
      cut_short_split(bytes);
      write_all(p, bytes);
    }
      ASSERT_EQ(idx_open(&h, p.c_str(), 'E'), kIdxOk);
      if (deferred) {
        ASSERT_EQ(idx_defer_writes(&h), kIdxOk);
      }
      for (const Entry& e : c.added) idx_insert_ascending(&h, e.index, e.key.c_str(), e.record, nullptr, 0);
      ASSERT_EQ(idx_close(&h), kIdxOk);
      files[deferred] = read_all(p);
      ASSERT_GE(files[deferred].size(), 28u);
      std::fill(files[deferred].begin() + 24, files[deferred].begin() + 28, 0);  // the change counter
      EXPECT_TRUE(without_holes(p));
      if (!c.cut_short) {
        EXPECT_TRUE(clean(p)) << check_text(p);
      }
      std::remove(p.c_str());
    }
    EXPECT_EQ(files[1].size(), files[0].size());
    EXPECT_TRUE(files[1] == files[0]) << "the files differ";
  }
}

}  // namespace
