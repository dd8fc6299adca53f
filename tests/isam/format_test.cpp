// The bytes of new files and of the first splits.
#include <cstring>

#include "isam_fixture.h"

namespace {

class FormatTest : public IsamTest {};

TEST_F(FormatTest, NewFileIsTheFourBlocksDescribed) {
  IndexHandle h{};
  std::string p = path("new.idx");
  ASSERT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxOk);
  ASSERT_EQ(idx_close(&h), kIdxOk);
  std::vector<unsigned char> b = read_all(p);
  ASSERT_EQ(b.size(), 4096u);
  const char* letters = "VALIDATE";
  const int at[8] = {0, 3, 6, 9, 12, 15, 20, 23};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[at[i]], letters[i]) << i;
  EXPECT_EQ(get16le(b, 1), 0);    // root
  EXPECT_EQ(get16le(b, 10), 1);   // height
  EXPECT_EQ(get16le(b, 13), 1);   // next node
  EXPECT_EQ(get32le(b, 16), 1);   // reserved counter
  EXPECT_EQ(get16le(b, 21), 3);   // extent
  EXPECT_GE(get32le(b, 24), 1);   // change counter
  for (int i = 28; i < 1024; ++i) ASSERT_EQ(b[i], 0) << "header block byte " << i;
  const int node0[6] = {0, 0, 1012, 0, -1, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(get16le(b, 1024 + 2 * i), node0[i]) << "node 0 field " << i;
  for (int i = 1024 + 12; i < 4096; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
  EXPECT_TRUE(clean(p)) << check_text(p);
}

TEST_F(FormatTest, CreateRefusesAnExistingFileAndLeavesItAlone) {
  std::string p = path("OLD.idx");
  write_all(p, {1, 2, 3});
  IndexHandle h{};
  EXPECT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxFileExists);
  EXPECT_EQ(idx_create(&h, path("old.IDX").c_str(), 'S'), kIdxFileExists);  // names ignore case
  EXPECT_EQ(read_all(p), (std::vector<unsigned char>{1, 2, 3}));
}

// Inserts ascending keys until the header reports the given height change.
int fill_until_split(IndexHandle* h, int first, int height) {
  char key[16];
  int i = first;
  while (h->height < height) {
    std::snprintf(key, sizeof key, "K%05d", i);
    EXPECT_EQ(idx_insert(h, 1, key, i, nullptr, 0), kIdxOk);
    ++i;
  }
  return i;
}

TEST_F(FormatTest, FirstSplitUsesNodesOneAndTwoAndTheNextAppendsThreeSpares) {
  IndexHandle h{};
  std::string p = path("split.idx");
  ASSERT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxOk);
  int n = fill_until_split(&h, 1, 2);
  EXPECT_EQ(h.root, 2);
  EXPECT_EQ(h.next_node, 3);
  EXPECT_EQ(h.extent, 3);
  {
    std::vector<unsigned char> b = read_all(p);  // written through: the file already shows it
    ASSERT_EQ(b.size(), 4096u);
    EXPECT_EQ(get16le(b, 1), 2);
    EXPECT_EQ(get16le(b, 10), 2);
    EXPECT_EQ(get16le(b, 13), 3);
    EXPECT_EQ(get16le(b, 21), 3);
    const std::size_t n0 = 1024, n1 = 2048, n2 = 3072;
    EXPECT_EQ(get16le(b, n0 + 8), 1);    // node 0 next
    EXPECT_EQ(get16le(b, n1 + 10), 0);   // node 1 prev
    EXPECT_EQ(get16le(b, n1 + 8), -1);
    EXPECT_EQ(get16le(b, n2 + 0), 1);    // root level
    EXPECT_EQ(get16le(b, n2 + 2), 1);    // one separator
    EXPECT_EQ(get16le(b, n2 + 6), 0);    // first child
    // Ascending keys: the left node keeps entries up to byte 1000 of its
    // area (14-byte entries: 71 of them end at 994).
    EXPECT_EQ(get16le(b, n0 + 2), 71);
    EXPECT_EQ(get16le(b, n0 + 4), 1012 - 994);
    EXPECT_EQ(get16le(b, n0 + 2) + get16le(b, n1 + 2), n - 1);
    // The separator is node 0's last entry with child 1.
    int sep_len = b[n2 + 12];
    EXPECT_EQ(sep_len, 7 + 8);
    EXPECT_EQ(std::memcmp(&b[n2 + 13], "\x01K00071", 7), 0);
    EXPECT_EQ(get16le(b, n2 + 12 + sep_len - 1), 1);
  }
  // Fill node 1 until it splits too.
  while (h.next_node == 3) {
    char key[16];
    std::snprintf(key, sizeof key, "K%05d", n);
    ASSERT_EQ(idx_insert(&h, 1, key, n, nullptr, 0), kIdxOk);
    ++n;
  }
  EXPECT_EQ(h.extent, 6);
  EXPECT_EQ(h.next_node, 4);
  EXPECT_EQ(h.height, 2);
  std::vector<unsigned char> b = read_all(p);
  EXPECT_EQ(b.size(), 7 * 1024u);
  EXPECT_EQ(get16le(b, 21), 6);
  EXPECT_EQ(get16le(b, 2048 + 8), 3);  // node 1 next is the new node 3
  for (std::size_t i = 5 * 1024; i < 7 * 1024; ++i) ASSERT_EQ(b[i], 0) << "spare byte " << i;
  ASSERT_EQ(idx_close(&h), kIdxOk);
  EXPECT_TRUE(clean(p)) << check_text(p);
}

TEST_F(FormatTest, WrongSignatureIsRefused) {
  IndexHandle h{};
  std::string p = path("sig.idx");
  ASSERT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxOk);
  ASSERT_EQ(idx_close(&h), kIdxOk);
  std::vector<unsigned char> b = read_all(p);
  for (int at : {0, 3, 6, 9, 12, 15, 20, 23}) {
    std::vector<unsigned char> c = b;
    c[static_cast<std::size_t>(at)] ^= 0x20;
    write_all(p, c);
    EXPECT_EQ(idx_open(&h, p.c_str(), 'E'), kIdxNotIndexFile) << at;
    EXPECT_EQ(idx_open(&h, p.c_str(), 'S'), kIdxNotIndexFile) << at;
  }
}

}  // namespace
