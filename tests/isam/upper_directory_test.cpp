// A search that starts from the upper directory ends where a descent from
// the root ends: the same answer, the same entry, and steps from there that
// meet the same entries, while the tree grows and splits its upper levels
// under it and entries are deleted.
#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "isam_fixture.h"

namespace {

class UpperDirectoryTest : public IsamTest {
 protected:
  void TearDown() override {
    isam::upper_directory_enable(true);
    IsamTest::TearDown();
  }
};

struct Outcome {
  std::int16_t find, next, prev;
  std::string key, next_key, prev_key;
  std::int32_t record, next_record, prev_record;
  bool operator==(const Outcome&) const = default;
};

std::string show(const Outcome& o) {
  return std::to_string(o.find) + " " + o.key + "/" + std::to_string(o.record) + ", next " + std::to_string(o.next) +
         " " + o.next_key + "/" + std::to_string(o.next_record) + ", back " + std::to_string(o.prev) + " " +
         o.prev_key + "/" + std::to_string(o.prev_record);
}

void PrintTo(const Outcome& o, std::ostream* os) { *os << show(o); }

// idx_find, then a step forward and back again from where it stood.
Outcome probe(IndexHandle* h, int index, const std::string& key, std::int32_t record, bool directory) {
  isam::upper_directory_enable(directory);
  Outcome o{};
  o.find = idx_find(h, index, key.c_str(), record, nullptr, 0);
  o.key = h->key;
  o.record = h->record_number;
  o.next = idx_next(h, index, nullptr, 0);
  o.next_key = h->key;
  o.next_record = h->record_number;
  o.prev = idx_prev(h, index, nullptr, 0);
  o.prev_key = h->key;
  o.prev_record = h->record_number;
  return o;
}

TEST_F(UpperDirectoryTest, SearchesEndWhereADescentFromTheRootEnds) {
  const std::string file = path("t.idx");
  IndexHandle h{};
  ASSERT_EQ(idx_create(&h, file.c_str(), 'E'), kIdxOk);
  std::mt19937 random(2024);
  // Long keys sharing long beginnings: few entries to a node, so that the
  // tree has five levels after a few thousand entries.
  auto word = [&] {
    std::string w = "entrada-" + std::string(1 + random() % 3, "abc"[random() % 3]);
    for (int i = 0; i < 6; ++i) w += static_cast<char>('a' + random() % 26);
    w.resize(80, '.');
    return w;
  };
  std::vector<std::pair<std::string, std::int32_t>> live;  // with the index number in front
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 250; ++i) {
      const int index = 1 + static_cast<int>(random() % 3);
      const std::string k = word();
      const auto r = static_cast<std::int32_t>(random() % 1000);
      if (idx_insert(&h, index, k.c_str(), r, nullptr, 0) == kIdxOk) live.emplace_back(std::to_string(index) + k, r);
    }
    for (int i = 0; i < 40 && !live.empty(); ++i) {
      const std::size_t at = random() % live.size();
      const int index = live[at].first[0] - '0';
      ASSERT_EQ(idx_delete(&h, index, live[at].first.c_str() + 1, live[at].second), kIdxOk);
      live.erase(live.begin() + static_cast<long>(at));
    }
    // Requests on entries, just beside them, between and outside them.
    for (int i = 0; i < 60; ++i) {
      const auto& [k, r] = live[random() % live.size()];
      const int index = k[0] - '0';
      std::string key = k.substr(1);
      std::int32_t record = r;
      switch (random() % 5) {
        case 0: break;
        case 1: record = r + 1; break;
        case 2: record = r - 1; break;
        case 3: key.resize(20 + random() % 40); break;
        case 4: key += "~"; break;
      }
      const Outcome root = probe(&h, index, key, record, false);
      const Outcome directory = probe(&h, index, key, record, true);
      ASSERT_EQ(directory, root) << "round " << round << ", index " << index << " " << key << "/" << record;
    }
    for (const char* key : {"", "~"})
      for (int index = 1; index <= 4; ++index) {
        const Outcome root = probe(&h, index, key, 0, false);
        ASSERT_EQ(probe(&h, index, key, 0, true), root) << "index " << index << " \"" << key << "\"";
      }
  }
  EXPECT_GE(h.height, 5);
  ASSERT_EQ(idx_close(&h), kIdxOk);
  EXPECT_TRUE(clean(file)) << check_text(file);
}

}  // namespace
