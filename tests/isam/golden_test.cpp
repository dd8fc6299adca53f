// Whole index files compared byte for byte with images built here from the
// file layout alone (header fields, node header, entry encoding, the split
// rule), without the engine's own encoders, so that any drift of the format
// shows up as a differing byte.
//
// The keys are 20-character texts under index 1 without payload: every leaf
// entry is 28 bytes (length byte 27 = index byte + 20 + 6), every separator
// 30 bytes (length 29 = 21 + 8). 36 entries fill 1008 of the 1012 bytes of a
// node; the 37th overflows it.
#include <cstdio>
#include <cstring>

#include "isam_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

void le16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
void le32(Bytes& b, std::size_t at, std::int32_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(u >> (8 * i));
}

std::string text(int i) {
  char t[32];
  std::snprintf(t, sizeof t, "ENTRADA%013d", i);
  return t;
}
std::int32_t record_of(int i) { return 1000 + i; }

// Length byte, index byte, key text, NUL, record number, part byte, payload.
Bytes leaf_entry(int index, const std::string& key, std::int32_t record, unsigned char part, const Bytes& payload) {
  const std::size_t k = 1 + key.size();
  Bytes e(1 + k + 6 + payload.size(), 0);
  e[0] = static_cast<unsigned char>(k + 6 + payload.size());
  e[1] = static_cast<unsigned char>(index);
  for (std::size_t i = 0; i < key.size(); ++i) e[2 + i] = static_cast<unsigned char>(key[i]);
  // e[1 + k] stays 0: the key's NUL.
  le32(e, 1 + k + 1, record);
  e[1 + k + 5] = part;
  for (std::size_t i = 0; i < payload.size(); ++i) e[1 + k + 6 + i] = payload[i];
  return e;
}
Bytes leaf_entry(int i) { return leaf_entry(1, text(i), record_of(i), 0x80, {}); }

// A separator: the key, record number and part byte of a left node's last
// entry, and the child that holds what follows it.
Bytes branch_entry(int i, int child) {
  Bytes e = leaf_entry(i);
  e[0] = static_cast<unsigned char>(e[0] + 2);
  e.resize(e.size() + 2);
  le16(e, e.size() - 2, child);
  return e;
}

// Block 0: the signature letters, root, height, next node, reserved counter
// 1, extent and change counter; everything else zero.
Bytes header_block(int root, int height, int next_node, int extent, std::int32_t change_counter) {
  Bytes b(1024, 0);
  const char* letters = "VALIDATE";
  const int at[8] = {0, 3, 6, 9, 12, 15, 20, 23};
  for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(at[i])] = static_cast<unsigned char>(letters[i]);
  le16(b, 1, root);
  le16(b, 10, height);
  le16(b, 13, next_node);
  le32(b, 16, 1);
  le16(b, 21, extent);
  le32(b, 24, change_counter);
  return b;
}

Bytes node_block(int level, int first_child, int next, int prev, const std::vector<Bytes>& entries) {
  Bytes b(1024, 0);
  std::size_t off = 12;
  for (const Bytes& e : entries) {
    std::memcpy(&b[off], e.data(), e.size());
    off += e.size();
  }
  le16(b, 0, level);
  le16(b, 2, static_cast<int>(entries.size()));
  le16(b, 4, static_cast<int>(1024 - off));
  le16(b, 6, first_child);
  le16(b, 8, next);
  le16(b, 10, prev);
  return b;
}
Bytes zero_block() { return Bytes(1024, 0); }

Bytes file_of(const std::vector<Bytes>& blocks) {
  Bytes f;
  for (const Bytes& b : blocks) f.insert(f.end(), b.begin(), b.end());
  return f;
}

std::vector<Bytes> leaves(const std::vector<int>& keys) {
  std::vector<Bytes> out;
  for (int i : keys) out.push_back(leaf_entry(i));
  return out;
}
std::vector<int> range(int from, int to, int step) {
  std::vector<int> out;
  for (int i = from; i <= to; i += step) out.push_back(i);
  return out;
}

// Names the first differing byte: its block and offset in the block.
std::string first_difference(const Bytes& got, const Bytes& want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", wanted " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "block " + std::to_string(i / 1024) + " byte " + std::to_string(i % 1024) + ": " +
             std::to_string(got[i]) + ", wanted " + std::to_string(want[i]);
  return "";
}

class GoldenTest : public IsamTest, public ::testing::WithParamInterface<char> {
 protected:
  void insert(IndexHandle* h, int i) {
    ASSERT_EQ(idx_insert(h, 1, text(i).c_str(), record_of(i), nullptr, 0), kIdxOk) << i;
  }
  // Shared openers rewrite the header at the end of every update, so their
  // change counter is only checked to have moved; an exclusive opener writes
  // it exactly at each node allocation, root change, spare extension and close.
  void expect_file(const std::string& p, Bytes want, std::int32_t counter_at_least) {
    Bytes got = read_all(p);
    ASSERT_GE(got.size(), 28u);
    std::int32_t counter = get32le(got, 24);
    if (GetParam() == 'S') {
      EXPECT_GE(counter, counter_at_least);
      le32(want, 24, counter);
    }
    EXPECT_EQ(first_difference(got, want), "");
  }
};

TEST_P(GoldenTest, NewFileAndTheFirstTwoSplits) {
  const char mode = GetParam();
  const std::string p = path("golden.idx");
  IndexHandle h{};
  ASSERT_EQ(idx_create(&h, p.c_str(), mode), kIdxOk);

  // A new file: header (root 0, height 1, next node 1, extent 3), the empty
  // root leaf, two zero spare nodes. The creating program has written the
  // header at least once; the counters below count on from its value.
  Bytes fresh = read_all(p);
  ASSERT_EQ(fresh.size(), 4096u);
  const std::int32_t c0 = get32le(fresh, 24);
  EXPECT_GE(c0, 1);
  EXPECT_EQ(first_difference(fresh, file_of({header_block(0, 1, 1, 3, c0), node_block(0, 0, -1, -1, {}),
                                             zero_block(), zero_block()})),
            "");

  // 37 ascending keys 0, 2, ..., 72: the last overflows the root leaf. As the
  // last node of its level it keeps the entries that end below byte 1000 of
  // its area (35 of them, ending at 980); nodes 1 (right half) and 2 (the new
  // root with one separator) are taken, height 2, next node 3, no spare left.
  for (int i = 0; i <= 72; i += 2) insert(&h, i);
  Bytes split1 = file_of({header_block(2, 2, 3, 3, c0 + 3), node_block(0, 0, 1, -1, leaves(range(0, 68, 2))),
                          node_block(0, 0, -1, 0, leaves({70, 72})), node_block(1, 0, -1, -1, {branch_entry(68, 1)})});
  expect_file(p, split1, c0 + 3);  // written through, or written back at the update's end

  // Keys 1 and 3 go into node 0, which overflows again. Before the split the
  // file gains spare nodes 3, 4 and 5 (extent - next node must reach height
  // + 1). Node 0 now has a right neighbour, so it keeps the entries ending
  // below byte 520 (18 of them, ending at 504); node 3 takes the other 19 and
  // sits between nodes 0 and 1; its separator goes before the root's first.
  insert(&h, 1);
  insert(&h, 3);
  std::vector<int> left = {0, 1, 2, 3};
  for (int i = 4; i <= 30; i += 2) left.push_back(i);
  ASSERT_EQ(left.size(), 18u);
  Bytes split2 = file_of({header_block(2, 2, 4, 6, c0 + 5), node_block(0, 0, 3, -1, leaves(left)),
                          node_block(0, 0, -1, 3, leaves({70, 72})),
                          node_block(1, 0, -1, -1, {branch_entry(30, 3), branch_entry(68, 1)}),
                          node_block(0, 0, 1, 0, leaves(range(32, 68, 2))), zero_block(), zero_block()});
  expect_file(p, split2, c0 + 5);

  ASSERT_EQ(idx_close(&h), kIdxOk);
  le32(split2, 24, c0 + 6);  // the close writes the header once more
  expect_file(p, split2, c0 + 6);
  EXPECT_TRUE(clean(p)) << check_text(p);
}

// Payload parts, index bytes and a negative record number in one leaf:
// index 1 sorts before index 3; under one key text record -2 before 5; a
// 244-byte payload under a 4-character key (248 - 5 = 243 bytes a part) is
// part 0x00 with 243 bytes and part 0x81 with the last byte.
TEST_P(GoldenTest, PartsIndexesAndRecordNumbersInALeaf) {
  const std::string p = path("parts.idx");
  IndexHandle h{};
  ASSERT_EQ(idx_create(&h, p.c_str(), GetParam()), kIdxOk);
  const std::int32_t c0 = get32le(read_all(p), 24);
  Bytes payload(244);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i * 7 + 1);
  ASSERT_EQ(idx_insert(&h, 3, "CASA", 5, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_insert(&h, 3, "CASA", -2, payload.data(), 244), kIdxOk);
  ASSERT_EQ(idx_insert(&h, 1, "CASA", 7, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_close(&h), kIdxOk);
  Bytes first(payload.begin(), payload.begin() + 243), last(payload.begin() + 243, payload.end());
  Bytes want = file_of({header_block(0, 1, 1, 3, c0 + 1),
                        node_block(0, 0, -1, -1,
                                   {leaf_entry(1, "CASA", 7, 0x80, {}), leaf_entry(3, "CASA", -2, 0x00, first),
                                    leaf_entry(3, "CASA", -2, 0x81, last), leaf_entry(3, "CASA", 5, 0x80, {})}),
                        zero_block(), zero_block()});
  ASSERT_EQ(want[1024 + 12 + 12], 254);  // the longest entry a part can make
  expect_file(p, want, c0 + 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, GoldenTest, ::testing::Values('E', 'S'),
                         [](const ::testing::TestParamInfo<char>& i) {
                           return std::string(i.param == 'E' ? "Exclusive" : "Shared");
                         });

}  // namespace
