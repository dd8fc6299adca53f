// Random operations against a std::map model of the indexes, with the
// checker run over the file after every batch.
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <tuple>

#include "isam_fixture.h"

namespace {

using Key = std::tuple<int, std::string, std::int32_t>;  // index, key text, record number
using Model = std::map<Key, std::string>;                 // -> payload

// One parameter set. operations must be at least 10, because a tenth of it is the divisor that
// decides when a batch ends. start seeds the generator.
struct Case {
  char mode;
  int operations;
  int max_payload;
  unsigned start;
};

// Printed in the test list, where raw bytes would show the struct's padding.
void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.mode == kIdxModeExclusive ? "exclusive" : "shared") << " file, " << c.operations << " changes, longest payload "
      << c.max_payload << " bytes, random start " << c.start;
}

// Holds the generator and the comparisons between engine and model. Every random choice draws from
// the one rng, so adding, removing or reordering a pick() changes all the operations that follow
// it for a given start value.
class ModelTest : public IsamTest, public ::testing::WithParamInterface<Case> {
 protected:
  std::mt19937 rng;
  // As large as the largest payload, so reads are not cut and data_length can be compared with the
  // stored size.
  std::vector<char> buf = std::vector<char>(kIdxMaxPayload);

  // Both ends are included, so pick(0, 9) == 0 holds one time in ten.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Dictionary-like keys: a few stems, many sharing prefixes, bytes above
  // 0x7F now and then (keys compare as unsigned bytes).
  std::string random_key() {
    static const char* stems[] = {"E", "EABA", "EABAN", "ICASA", "ICAS", "E\xA4O", "I", "EZZ", ""};
    std::string k = stems[pick(0, 8)];
    // About 3 in 101 keys get a long tail. The loop stops at 99 characters, the longest key text
    // the engine accepts.
    int extra = pick(0, 100) < 3 ? pick(60, 99) : pick(0, 12);
    for (int i = 0; i < extra && k.size() < 99; ++i) {
      int r = pick(0, 20);
      k += r == 0 ? static_cast<char>(0xA0 + pick(0, 20)) : static_cast<char>('A' + pick(0, 5));
    }
    if (k.size() > 99) k.resize(99);
    return k;
  }
  std::string random_payload(int max) {
    int r = pick(0, 10);
    // Of the eleven values of r, six give an empty payload, three give 1 to 300 bytes and two give
    // anything up to max.
    int n = r < 6 ? 0 : r < 9 ? pick(1, 300) : pick(0, max);
    std::string s(static_cast<std::size_t>(n), '\0');
    for (char& c : s) c = static_cast<char>(pick(0, 255));
    return s;
  }

  // Walks one index forward and then backward, expecting exactly the model's entries in the
  // model's order. The map sorts by index, key text and record number, and std::string compares
  // bytes as unsigned, as the engine does. A failed ASSERT only leaves this function, so callers
  // wrap it in ASSERT_NO_FATAL_FAILURE.
  void expect_scan(IndexHandle* h, const Model& m, int index) {
    std::vector<std::pair<Key, std::string>> want;
    for (const auto& [k, v] : m)
      if (std::get<0>(k) == index) want.emplace_back(k, v);
    std::size_t i = 0;
    for (std::int16_t r = idx_first(h, index, buf.data(), static_cast<int>(buf.size())); r == kIdxOk;
         r = idx_next(h, index, buf.data(), static_cast<int>(buf.size())), ++i) {
      // Checked before want[i] is touched, since a faulty walk could run past the end.
      ASSERT_LT(i, want.size()) << "index " << index << ": more entries than stored";
      ASSERT_EQ(std::string(h->key), std::get<1>(want[i].first)) << "forward " << i;
      ASSERT_EQ(h->record_number, std::get<2>(want[i].first)) << "forward " << i;
      ASSERT_EQ(h->payload_total, static_cast<int>(want[i].second.size()));
      ASSERT_EQ(std::string(buf.data(), static_cast<std::size_t>(h->data_length)), want[i].second);
    }
    // The loop ends on any result but kIdxOk, so a walk broken off by an error shows up here as a
    // short count.
    ASSERT_EQ(i, want.size()) << "index " << index << ": entries missing from the forward walk";
    std::size_t j = want.size();
    for (std::int16_t r = idx_last(h, index, nullptr, 0); r == kIdxOk; r = idx_prev(h, index, nullptr, 0)) {
      // j is unsigned and would wrap below zero, so it is tested before the decrement.
      ASSERT_GT(j, 0u) << "index " << index << ": backward walk too long";
      --j;
      ASSERT_EQ(std::string(h->key), std::get<1>(want[j].first)) << "backward " << j;
      ASSERT_EQ(h->record_number, std::get<2>(want[j].first)) << "backward " << j;
    }
    ASSERT_EQ(j, 0u) << "index " << index << ": entries missing from the backward walk";
  }

  // Works out the expected answer from the first model entry not less than the one sought. With
  // only ("EABA", 5) and ("EZZ", 1) in the index, seeking "EABA" 5 gives 0, "EABA" 3 gives 1 (same
  // text, greater record), "EABA" 9 gives 2 (greater text) and "I" 0 gives -1.
  void expect_find(IndexHandle* h, const Model& m, int index, const std::string& key, std::int32_t rec) {
    auto it = m.lower_bound(Key{index, key, rec});
    std::int16_t want = -1;
    // The next entry in the map may belong to a higher index, which counts as nothing found.
    if (it != m.end() && std::get<0>(it->first) == index) {
      want = std::get<1>(it->first) != key ? 2 : std::get<2>(it->first) != rec ? 1 : 0;
    }
    std::int16_t got = idx_find(h, index, key.c_str(), rec, buf.data(), static_cast<int>(buf.size()));
    ASSERT_EQ(got, want) << "find '" << key << "' " << rec;
    if (want >= 0) {
      ASSERT_EQ(std::string(h->key), std::get<1>(it->first));
      ASSERT_EQ(h->record_number, std::get<2>(it->first));
      ASSERT_EQ(std::string(buf.data(), static_cast<std::size_t>(h->data_length)), it->second);
    } else {
      ASSERT_EQ(h->key[0], 0);
      ASSERT_EQ(h->record_number, 0);
    }
  }
};

// Applies each random change to both the file and the model and compares the results at once. Of
// 100 draws, 55 insert, 25 delete, 17 search, 2 close and reopen the file, and 1 does nothing.
TEST_P(ModelTest, RandomOperationsMatchTheModel) {
  const Case c = GetParam();
  rng = std::mt19937(c.start);
  std::string p = path("model.idx");
  IndexHandle h{};
  ASSERT_EQ(idx_create(&h, p.c_str(), c.mode), kIdxOk);
  Model m;
  const int batch = c.operations / 10;
  for (int op = 0; op < c.operations; ++op) {
    // Four draws in five stay in indexes 1 to 3, so those grow large while the others hold few
    // entries.
    int index = pick(0, 4) == 0 ? pick(1, 20) : pick(1, 3);
    if (index == kIdxLockIndex) index = 16;  // the engine's own record-lock table
    int what = pick(0, 99);
    std::string key = random_key();
    // One time in ten the record number comes from -5 to 5, which brings in zero and negative
    // numbers.
    std::int32_t rec = pick(0, 9) == 0 ? pick(-5, 5) : pick(1, 400);
    if (what < 55) {
      std::string payload = random_payload(c.max_payload);
      bool unique = pick(0, 9) == 0;
      std::int16_t r = unique ? idx_insert_unique(&h, index, key.c_str(), rec, payload.data(), static_cast<int>(payload.size()))
                              : idx_insert(&h, index, key.c_str(), rec, payload.data(), static_cast<int>(payload.size()));
      bool present;
      if (unique) {
        // INT32_MIN sorts before any other record number, so this finds the first entry with that
        // key text, whatever its record. A unique insertion is refused on the text alone, an
        // ordinary one only when the record number matches too.
        auto it = m.lower_bound(Key{index, key, INT32_MIN});
        present = it != m.end() && std::get<0>(it->first) == index && std::get<1>(it->first) == key;
      } else {
        present = m.count(Key{index, key, rec}) > 0;
      }
      ASSERT_EQ(r, present ? kIdxNotFound : kIdxOk) << "insert op " << op;
      // A refused insertion leaves the model as it was, so later scans also prove that the old
      // payload was not replaced.
      if (!present) {
        m[Key{index, key, rec}] = payload;
        // The cursor stands on the new entry.
        ASSERT_EQ(idx_reread(&h, index, buf.data(), static_cast<int>(buf.size())), kIdxOk) << "op " << op;
        ASSERT_EQ(std::string(h.key), key);
        ASSERT_EQ(std::string(buf.data(), static_cast<std::size_t>(h.data_length)), payload);
      }
    } else if (what < 80) {
      // Delete an existing entry most of the time.
      if (!m.empty() && pick(0, 3) != 0) {
        auto it = m.begin();
        std::advance(it, pick(0, static_cast<int>(m.size()) - 1));
        index = std::get<0>(it->first);
        key = std::get<1>(it->first);
        rec = std::get<2>(it->first);
      }
      // The key may still be the random one, which is often missing, so both outcomes of a
      // deletion are exercised.
      bool present = m.erase(Key{index, key, rec}) > 0;
      ASSERT_EQ(idx_delete(&h, index, key.c_str(), rec), present ? kIdxOk : kIdxNotFound) << "delete op " << op;
    } else if (what < 97) {
      ASSERT_NO_FATAL_FAILURE(expect_find(&h, m, index, key, rec));
    } else if (what < 99) {
      ASSERT_EQ(idx_close(&h), kIdxOk);
      ASSERT_EQ(idx_open(&h, p.c_str(), c.mode), kIdxOk);
    }
    // The checker opens the file by its path while h is still open, so it judges what has already
    // reached the file.
    if ((op + 1) % batch == 0) {
      for (int i = 1; i <= 3; ++i) ASSERT_NO_FATAL_FAILURE(expect_scan(&h, m, i));
      ASSERT_TRUE(clean(p)) << "after op " << op << check_text(p);
    }
  }
  ASSERT_EQ(idx_close(&h), kIdxOk);
  ASSERT_TRUE(clean(p)) << check_text(p);
  ASSERT_EQ(idx_open(&h, p.c_str(), c.mode), kIdxOk);
  // Covers the rarely used indexes as well. The model holds nothing under kIdxLockIndex, so the
  // engine's lock table must be empty by now.
  for (int i = 1; i <= 20; ++i) ASSERT_NO_FATAL_FAILURE(expect_scan(&h, m, i));
  ASSERT_EQ(idx_close(&h), kIdxOk);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModelTest,
                         ::testing::Values(Case{'E', 6000, 2000, 1}, Case{'S', 4000, 2000, 2},
                                           Case{'E', 1500, kIdxMaxPayload, 3}, Case{'E', 20000, 40, 4},
                                           // Updates of more nodes than the cache holds: dirty victims.
                                           Case{'S', 1500, kIdxMaxPayload, 5}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           // The case number keeps the names distinct where several cases share a
                           // mode: Exclusive0, Shared1, Exclusive2 and so on.
                           return std::string(i.param.mode == 'E' ? "Exclusive" : "Shared") + std::to_string(i.index);
                         });

}  // namespace
