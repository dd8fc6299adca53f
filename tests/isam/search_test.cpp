// Search, steps, payload parts, insertion and deletion edge cases, on one
// handle or on two handles of one file in this process.
#include <cstdlib>
#include <cstring>
#include <string>

#include "isam/format.h"
#include "isam_fixture.h"
#include "platform/files.h"

namespace {

class EngineTest : public IsamTest {
 protected:
  void SetUp() override {
    IsamTest::SetUp();
    file_ = path("t.idx");
    ASSERT_EQ(idx_create(&h_, file_.c_str(), 'E'), kIdxOk);
  }
  void TearDown() override {
    if (h_.state == 'O') { EXPECT_EQ(idx_close(&h_), kIdxOk); }
    if (b_.state == 'O') { EXPECT_EQ(idx_close(&b_), kIdxOk); }
    IsamTest::TearDown();
  }
  void reopen(char mode) {
    ASSERT_EQ(idx_close(&h_), kIdxOk);
    ASSERT_EQ(idx_open(&h_, file_.c_str(), mode), kIdxOk);
  }
  void insert_n(int index, const char* fmt, int from, int to, int payload = 0) {
    std::string pay(static_cast<std::size_t>(payload), 'p');
    char key[64];
    for (int i = from; i < to; ++i) {
      std::snprintf(key, sizeof key, fmt, i);
      ASSERT_EQ(idx_insert(&h_, index, key, i, pay.data(), payload), kIdxOk) << key;
    }
  }
  // The keys met walking index forward from the first entry.
  std::vector<std::string> walk(IndexHandle* h, int index) {
    std::vector<std::string> out;
    for (std::int16_t r = idx_first(h, index, nullptr, 0); r == kIdxOk; r = idx_next(h, index, nullptr, 0))
      out.push_back(h->key);
    return out;
  }
  std::string file_;
  IndexHandle h_{};
  IndexHandle b_{};
};

TEST_F(EngineTest, EmptyIndexAnswersNotFoundEverywhere) {
  insert_n(1, "A%03d", 0, 50);
  insert_n(3, "C%03d", 0, 50);
  EXPECT_EQ(idx_first(&h_, 2, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_last(&h_, 2, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_next(&h_, 2, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_prev(&h_, 2, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_find(&h_, 2, "", 0, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(h_.key[0], 0);
  EXPECT_EQ(h_.record_number, 0);
  EXPECT_EQ(h_.status, kIdxNotFound);
  IndexHandle fresh{};
  ASSERT_EQ(idx_create(&fresh, path("empty.idx").c_str(), 'E'), kIdxOk);
  EXPECT_EQ(idx_first(&fresh, 1, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_last(&fresh, 1, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_find(&fresh, 1, "X", 1, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_delete(&fresh, 1, "X", 1), kIdxNotFound);
  EXPECT_EQ(idx_close(&fresh), kIdxOk);
}

TEST_F(EngineTest, FindClassifiesWhatItMeets) {
  insert_n(1, "B%d", 1, 4);                       // B1 B2 B3, records 1..3
  ASSERT_EQ(idx_insert(&h_, 1, "B2", 7, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_insert(&h_, 1, "B2", -3, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_insert(&h_, 2, "A", 1, nullptr, 0), kIdxOk);
  struct {
    const char* key;
    std::int32_t rec;
    std::int16_t result;
    const char* found;
    std::int32_t found_rec;
  } cases[] = {
      {"B2", 2, kIdxOk, "B2", 2},         {"B2", 0, kIdxGreaterRecord, "B2", 2},
      {"B2", -9, kIdxGreaterRecord, "B2", -3}, {"B2", 3, kIdxGreaterRecord, "B2", 7},
      {"B2", 8, kIdxGreaterKey, "B3", 3}, {"B", 0, kIdxGreaterKey, "B1", 1},
      {"", 0, kIdxGreaterKey, "B1", 1},   {"B4", 0, kIdxNotFound, "", 0},  // before index 2's entries: -1, not 2
      {"Z", 0, kIdxNotFound, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idx_find(&h_, 1, c.key, c.rec, nullptr, 0), c.result) << c.key << " " << c.rec;
    EXPECT_STREQ(h_.key, c.found) << c.key << " " << c.rec;
    EXPECT_EQ(h_.record_number, c.found_rec) << c.key << " " << c.rec;
  }
  // Equal key texts run in record order, negative numbers first.
  EXPECT_EQ(walk(&h_, 1), (std::vector<std::string>{"B1", "B2", "B2", "B2", "B3"}));
  ASSERT_EQ(idx_find(&h_, 1, "B2", INT32_MIN, nullptr, 0), kIdxGreaterRecord);
  EXPECT_EQ(h_.record_number, -3);
}

TEST_F(EngineTest, BadArgumentsAndBrokenHandles) {
  std::string k99(99, 'K'), k100(100, 'K');
  EXPECT_EQ(idx_insert(&h_, 1, k99.c_str(), 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_insert(&h_, 1, k100.c_str(), 1, nullptr, 0), kIdxBadArgument);
  EXPECT_EQ(idx_find(&h_, 1, k99.c_str(), 1, nullptr, 0), kIdxOk);
  EXPECT_STREQ(h_.key, k99.c_str());
  EXPECT_EQ(idx_find(&h_, 1, k100.c_str(), 1, nullptr, 0), kIdxBadArgument);
  char pay[16] = {};
  for (int index : {0, 21, -1}) {
    EXPECT_EQ(idx_insert(&h_, index, "A", 1, nullptr, 0), kIdxBadArgument);
    EXPECT_EQ(idx_find(&h_, index, "A", 1, nullptr, 0), kIdxBadArgument);
    EXPECT_EQ(idx_next(&h_, index, nullptr, 0), kIdxBadArgument);
    EXPECT_EQ(idx_delete(&h_, index, "A", 1), kIdxBadArgument);
    EXPECT_EQ(idx_delete_current(&h_, index), kIdxBadArgument);
  }
  EXPECT_EQ(idx_insert(&h_, 1, "A", 1, pay, -1), kIdxBadArgument);
  EXPECT_EQ(idx_insert(&h_, 1, "A", 1, pay, kIdxMaxPayload + 1), kIdxBadArgument);
  EXPECT_EQ(idx_insert(&h_, 1, "A", 1, nullptr, 5), kIdxBadArgument);
  EXPECT_EQ(idx_find(&h_, 1, "A", 1, nullptr, 5), kIdxBadArgument);
  EXPECT_EQ(idx_insert(&h_, 1, "A", 1, pay, 3), kIdxOk);
  EXPECT_EQ(idx_insert(&h_, 1, "A", 1, nullptr, 0), kIdxNotFound);  // already there
  EXPECT_EQ(idx_insert_unique(&h_, 1, "A", 2, nullptr, 0), kIdxNotFound);
  EXPECT_EQ(idx_insert_unique(&h_, 1, "AB", 2, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_delete(&h_, 1, "A", 2), kIdxNotFound);  // right key, wrong record
  EXPECT_EQ(idx_delete(&h_, 1, "A", 1), kIdxOk);
  // Every signature letter counts.
  char IndexHandle::*signatures[] = {&IndexHandle::signature1, &IndexHandle::signature2, &IndexHandle::signature3,
                                     &IndexHandle::signature4, &IndexHandle::signature5, &IndexHandle::signature6,
                                     &IndexHandle::signature7, &IndexHandle::signature8};
  for (auto s : signatures) {
    char keep = h_.*s;
    h_.*s = 'x';
    EXPECT_EQ(idx_find(&h_, 1, "A", 1, nullptr, 0), kIdxNotOpen);
    EXPECT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxNotOpen);
    EXPECT_EQ(idx_insert(&h_, 1, "Q", 1, nullptr, 0), kIdxNotOpen);
    EXPECT_EQ(idx_delete(&h_, 1, "AB", 2), kIdxNotOpen);
    EXPECT_EQ(record_lock_test(&h_, 1), kIdxNotOpen);
    EXPECT_EQ(idx_close(&h_), kIdxNotOpen);
    h_.*s = keep;
  }
  EXPECT_EQ(idx_find(&h_, 1, "AB", 2, nullptr, 0), kIdxOk);
}

TEST_F(EngineTest, WalksBothWaysAcrossIndexesAndEmptiedLeaves) {
  insert_n(1, "K%04d", 0, 400);
  insert_n(2, "L%04d", 0, 10);
  // Empty a run of leaves in the middle.
  char key[16];
  for (int i = 100; i < 300; ++i) {
    std::snprintf(key, sizeof key, "K%04d", i);
    ASSERT_EQ(idx_delete(&h_, 1, key, i), kIdxOk);
  }
  ASSERT_TRUE(clean(file_)) << check_text(file_);
  std::vector<std::string> want;
  for (int i = 0; i < 400; ++i) {
    if (i >= 100 && i < 300) continue;
    std::snprintf(key, sizeof key, "K%04d", i);
    want.push_back(key);
  }
  for (char mode : {'E', 'S'}) {
    reopen(mode);
    EXPECT_EQ(walk(&h_, 1), want) << mode;
    std::vector<std::string> back;
    for (std::int16_t r = idx_last(&h_, 1, nullptr, 0); r == kIdxOk; r = idx_prev(&h_, 1, nullptr, 0))
      back.push_back(h_.key);
    EXPECT_EQ(std::vector<std::string>(back.rbegin(), back.rend()), want) << mode;
    // Fresh cursor: next is first. Past the end and back again.
    reopen(mode);
    ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
    EXPECT_STREQ(h_.key, "K0000");
    ASSERT_EQ(idx_last(&h_, 1, nullptr, 0), kIdxOk);
    EXPECT_STREQ(h_.key, "K0399");
    EXPECT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxNotFound);
    ASSERT_EQ(idx_prev(&h_, 1, nullptr, 0), kIdxOk) << mode;
    EXPECT_STREQ(h_.key, "K0399");
    ASSERT_EQ(idx_first(&h_, 1, nullptr, 0), kIdxOk);
    EXPECT_EQ(idx_prev(&h_, 1, nullptr, 0), kIdxNotFound);
    ASSERT_EQ(idx_last(&h_, 2, nullptr, 0), kIdxOk);
    EXPECT_STREQ(h_.key, "L0009");
  }
}

TEST_F(EngineTest, CursorsAfterADeletion) {
  insert_n(1, "K%04d", 0, 300);
  char key[16];
  auto k = [&](int i) {
    std::snprintf(key, sizeof key, "K%04d", i);
    return key;
  };
  for (char mode : {'E', 'S'}) {
    reopen(mode);
    // In the middle of a leaf, the first entry of the second leaf, near the start.
    for (int q : {150, 71, 5}) {
      ASSERT_EQ(idx_find(&h_, 1, k(q), q, nullptr, 0), kIdxOk);
      ASSERT_EQ(record_lock_take(&h_, 1), kIdxOk);  // shared openers need it to delete
      ASSERT_EQ(idx_delete_current(&h_, 1), kIdxOk) << mode;
      EXPECT_EQ(idx_reread(&h_, 1, nullptr, 0), kIdxNotFound);  // between entries
      ASSERT_EQ(idx_prev(&h_, 1, nullptr, 0), kIdxOk);
      EXPECT_EQ(h_.record_number, q - 1) << mode << q;
      ASSERT_EQ(idx_find(&h_, 1, k(q + 1), q + 1, nullptr, 0), kIdxOk);
      ASSERT_EQ(record_lock_take(&h_, 1), kIdxOk);
      ASSERT_EQ(idx_delete_current(&h_, 1), kIdxOk);
      ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
      EXPECT_EQ(h_.record_number, q + 2) << mode << q;
      ASSERT_EQ(idx_insert(&h_, 1, k(q), q, nullptr, 0), kIdxOk);
      ASSERT_EQ(idx_insert(&h_, 1, k(q + 1), q + 1, nullptr, 0), kIdxOk);
    }
    ASSERT_TRUE(clean(file_)) << check_text(file_);
  }
  EXPECT_EQ(walk(&h_, 1).size(), 300u);
}

TEST_F(EngineTest, PayloadPartsAtTheirLimits) {
  // k = 2 (index byte and one character): 246 bytes per part.
  struct {
    int length;
    std::vector<std::uint8_t> parts;
  } cases[] = {
      {0, {0x80}}, {1, {0x80}}, {246, {0x80}}, {247, {0x00, 0x81}}, {492, {0x00, 0x81}}, {493, {0x00, 0x01, 0x82}},
  };
  std::int32_t rec = 1;
  for (const auto& c : cases) {
    std::string pay(static_cast<std::size_t>(c.length), '\0');
    for (int i = 0; i < c.length; ++i) pay[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + c.length);
    ASSERT_EQ(idx_insert(&h_, 1, "P", rec, pay.data(), c.length), kIdxOk);
    char buf[600];
    ASSERT_EQ(idx_find(&h_, 1, "P", rec, buf, sizeof buf), kIdxOk);
    EXPECT_EQ(h_.part, c.parts[0]);
    EXPECT_EQ(h_.payload_total, c.length);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(h_.data_length)), pay);
    std::vector<std::uint8_t> seen;
    // Walk the parts through the file itself.
    std::vector<unsigned char> b = read_all(file_);
    for (std::size_t node = 1024; node < b.size(); node += 1024) {
      if (get16le(b, node) != 0) continue;
      std::size_t off = node + 12;
      for (int i = 0; i < get16le(b, node + 2); ++i) {
        if (b[off + 1] == 1 && b[off + 2] == 'P' && get32le(b, off + 4) == rec) seen.push_back(b[off + 8]);
        off += 1 + b[off];
      }
    }
    EXPECT_EQ(seen, c.parts) << c.length;
    ++rec;
  }
  // A buffer smaller than the payload: cut, with the whole length reported.
  char small[10];
  ASSERT_EQ(idx_find(&h_, 1, "P", 6, small, sizeof small), kIdxOk);
  EXPECT_EQ(h_.data_length, 10);
  EXPECT_EQ(h_.payload_total, 493);
  // The largest payload: 67 parts.
  std::string big(kIdxMaxPayload, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  ASSERT_EQ(idx_insert(&h_, 2, "Q", 1, big.data(), kIdxMaxPayload), kIdxOk);
  EXPECT_EQ(h_.cursor_part[2], 0);  // the cursor is back on the first part
  std::vector<char> out(kIdxMaxPayload);
  ASSERT_EQ(idx_first(&h_, 2, out.data(), kIdxMaxPayload), kIdxOk);
  EXPECT_EQ(h_.payload_total, kIdxMaxPayload);
  EXPECT_EQ(std::string(out.data(), out.size()), big);
  isam::IndexCheckReport r = isam::index_check_file(file_.c_str());
  EXPECT_TRUE(r.clean()) << check_text(file_);
  EXPECT_EQ(r.entries, 1 + 1 + 1 + 2 + 2 + 3 + 67);
  // Deleting it removes all its parts, across the leaves they fill.
  ASSERT_EQ(idx_insert(&h_, 2, "R", 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_delete(&h_, 2, "Q", 1), kIdxOk);
  ASSERT_EQ(idx_first(&h_, 2, nullptr, 0), kIdxOk);
  EXPECT_STREQ(h_.key, "R");
  r = isam::index_check_file(file_.c_str());
  EXPECT_TRUE(r.clean()) << check_text(file_);
  EXPECT_EQ(r.entries, 1 + 1 + 1 + 2 + 2 + 3 + 1);
  EXPECT_EQ(idx_insert(&h_, 2, "Q", 1, big.data(), kIdxMaxPayload), kIdxOk);  // and it goes in again
}

// A long payload splits leaves, and its deletion leaves separators copied
// from its middle parts in the branch. Payloads stored again under the same
// key and record number, single-part or long, are found and walked, and the
// file stays sound.
TEST_F(EngineTest, AKeyAndRecordNumberStoredAgainAfterItsLongPayloadWent) {
  std::string long_payload(27 * 246, '\0');
  for (std::size_t i = 0; i < long_payload.size(); ++i) long_payload[i] = static_cast<char>(i % 253);
  ASSERT_EQ(idx_insert(&h_, 1, "K", 5, long_payload.data(), static_cast<int>(long_payload.size())), kIdxOk);
  ASSERT_EQ(idx_insert(&h_, 1, "L", 1, nullptr, 0), kIdxOk);
  ASSERT_GE(isam::index_check_file(file_.c_str()).height, 2);
  for (int length : {102, 0, 3000, 16318, 246}) {
    ASSERT_EQ(idx_delete(&h_, 1, "K", 5), kIdxOk) << length;
    std::string pay(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i) pay[static_cast<std::size_t>(i)] = static_cast<char>(i * 3 + length);
    ASSERT_EQ(idx_insert(&h_, 1, "K", 5, pay.data(), length), kIdxOk) << length;
    EXPECT_TRUE(clean(file_)) << length << check_text(file_);
    for (char mode : {'E', 'S'}) {
      reopen(mode);
      std::vector<char> buf(kIdxMaxPayload);
      ASSERT_EQ(idx_find(&h_, 1, "K", 5, buf.data(), kIdxMaxPayload), kIdxOk) << length << mode;
      EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(h_.data_length)), pay) << length << mode;
      EXPECT_EQ(walk(&h_, 1), (std::vector<std::string>{"K", "L"})) << length << mode;
      ASSERT_EQ(idx_last(&h_, 1, nullptr, 0), kIdxOk);
      ASSERT_EQ(idx_prev(&h_, 1, nullptr, 0), kIdxOk) << length << mode;
      EXPECT_STREQ(h_.key, "K");
      EXPECT_EQ(idx_prev(&h_, 1, nullptr, 0), kIdxNotFound);
    }
    reopen('E');
  }
}

// An insertion of an entry present, or a deletion of one missing, descends
// to where the entry would be and leaves the cursor there, on an entry: a
// deletion just before does not make a step take that entry for the one
// before the cursor, or a reread find no entry.
TEST_F(EngineTest, AnInsertionOrDeletionWithNothingToDoLeavesTheCursorOnAnEntry) {
  insert_n(1, "K%d", 1, 4);  // K1 K2 K3
  for (char mode : {'E', 'S'}) {
    reopen(mode);
    ASSERT_EQ(idx_find(&h_, 1, "K2", 2, nullptr, 0), kIdxOk);
    ASSERT_EQ(record_lock_take(&h_, 1), kIdxOk);
    ASSERT_EQ(idx_delete_current(&h_, 1), kIdxOk);
    EXPECT_EQ(idx_insert(&h_, 1, "K1", 1, nullptr, 0), kIdxNotFound);  // present
    ASSERT_EQ(idx_reread(&h_, 1, nullptr, 0), kIdxOk) << mode;
    EXPECT_STREQ(h_.key, "K1");
    ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk) << mode;
    EXPECT_STREQ(h_.key, "K3");

    ASSERT_EQ(idx_insert(&h_, 1, "K2", 2, nullptr, 0), kIdxOk);
    ASSERT_EQ(record_lock_take(&h_, 1), kIdxOk);
    ASSERT_EQ(idx_delete_current(&h_, 1), kIdxOk);
    EXPECT_EQ(idx_delete(&h_, 1, "K1", 7), kIdxNotFound);  // lands on K3
    ASSERT_EQ(idx_prev(&h_, 1, nullptr, 0), kIdxOk) << mode;
    EXPECT_STREQ(h_.key, "K1");
    ASSERT_EQ(idx_insert(&h_, 1, "K2", 2, nullptr, 0), kIdxOk);
    EXPECT_EQ(walk(&h_, 1), (std::vector<std::string>{"K1", "K2", "K3"})) << mode;
  }
}

// A step that finds nothing leaves the cursor outside its index: past the
// end of an empty index it does not come to rest in front of the next
// entry, where an insertion would move it onto an entry of another index
// for a deletion of the current entry to take.
TEST_F(EngineTest, ACursorThatFailedToStepDeletesNothing) {
  ASSERT_EQ(idx_insert(&h_, 3, "", -7925, "0123456789", 10), kIdxOk);
  for (char mode : {'E', 'S'}) {
    reopen(mode);
    EXPECT_EQ(idx_first(&h_, 2, nullptr, 0), kIdxNotFound);
    EXPECT_EQ(idx_last(&h_, 2, nullptr, 0), kIdxNotFound);
    ASSERT_EQ(idx_insert(&h_, 1, "\"", 768, "0123456789", 10), kIdxOk);
    EXPECT_NE(idx_delete_current(&h_, 2), kIdxOk) << mode;
    EXPECT_EQ(idx_prev(&h_, 2, nullptr, 0), kIdxNotFound);
    EXPECT_EQ(idx_next(&h_, 2, nullptr, 0), kIdxNotFound);
    EXPECT_NE(idx_delete_current(&h_, 2), kIdxOk) << mode;
    EXPECT_EQ(idx_find(&h_, 1, "\"", 768, nullptr, 0), kIdxOk) << mode;
    EXPECT_EQ(idx_find(&h_, 3, "", -7925, nullptr, 0), kIdxOk) << mode;
    ASSERT_EQ(idx_delete(&h_, 1, "\"", 768), kIdxOk);
  }
}

TEST_F(EngineTest, BrokenPartSequenceIsReportedWithTheCursorOnTheFirstPart) {
  std::string pay(600, 'x');
  ASSERT_EQ(idx_insert(&h_, 1, "P", 1, pay.data(), 600), kIdxOk);  // parts 0x00 0x01 0x82
  ASSERT_EQ(idx_insert(&h_, 1, "S", 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_close(&h_), kIdxOk);
  std::vector<unsigned char> b = read_all(file_);
  std::size_t off = 1024 + 12;
  off += 1 + b[off];  // the second part
  ASSERT_EQ(b[off + 8], 0x01);
  b[off + 8] = 0x02;
  write_all(file_, b);
  EXPECT_FALSE(clean(file_));
  for (char mode : {'E', 'S'}) {
    ASSERT_EQ(idx_open(&h_, file_.c_str(), mode), kIdxOk);
    char buf[700];
    EXPECT_EQ(idx_find(&h_, 1, "P", 1, buf, sizeof buf), kIdxPartsOutOfSequence);
    EXPECT_EQ(h_.cursor_part[1], 0);
    EXPECT_STREQ(h_.key_text[1], "P");
    ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
    EXPECT_STREQ(h_.key, "S");
    ASSERT_EQ(idx_close(&h_), kIdxOk);
  }
}

TEST_F(EngineTest, ASplitMovesOtherIndexesCursorsWithTheirEntries) {
  insert_n(2, "M%03d", 0, 30);
  insert_n(1, "A%03d", 0, 20);
  ASSERT_EQ(idx_find(&h_, 2, "M010", 10, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_find(&h_, 1, "A019", 19, nullptr, 0), kIdxOk);
  std::int16_t before = h_.cursor_node[2];
  insert_n(1, "A%03d", 20, 120);  // the root leaf splits under both cursors
  EXPECT_NE(h_.cursor_node[2], before);
  ASSERT_EQ(idx_reread(&h_, 2, nullptr, 0), kIdxOk);
  EXPECT_STREQ(h_.key, "M010");
  ASSERT_EQ(idx_next(&h_, 2, nullptr, 0), kIdxOk);
  EXPECT_STREQ(h_.key, "M011");
  ASSERT_EQ(idx_prev(&h_, 1, nullptr, 0), kIdxOk);
  EXPECT_STREQ(h_.key, "A118");
}

TEST_F(EngineTest, ExclusiveReadsOfCachedNodesCostNoSystemCall) {
  insert_n(1, "K%04d", 0, 200);
  ASSERT_EQ(idx_find(&h_, 1, "K0100", 100, nullptr, 0), kIdxOk);
  std::uint64_t before = file_system_calls();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(idx_find(&h_, 1, "K0100", 100, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(file_system_calls(), before);
  // One insertion without a split: the leaf, written through, and nothing else.
  before = file_system_calls();
  ASSERT_EQ(idx_insert(&h_, 1, "K0100A", 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(file_system_calls() - before, 1u);
}

// Eleven leaves read in turn: in a cache of ten buffers the first is gone
// and costs a read again; in a larger one it is still there.
TEST_F(EngineTest, TheEleventhNodeReadEvictsTheFirstFromTenBuffersOnly) {
  insert_n(1, "K%04d", 0, 2000);  // well over eleven leaves
  reopen('E');
  std::vector<std::string> firsts;
  std::int16_t last_node = -1;
  for (std::int16_t r = idx_first(&h_, 1, nullptr, 0); r == kIdxOk && firsts.size() < 12;
       r = idx_next(&h_, 1, nullptr, 0)) {
    if (h_.cursor_node[1] != last_node) {
      firsts.push_back(h_.key);
      last_node = h_.cursor_node[1];
    }
  }
  ASSERT_GE(firsts.size(), 12u);
  for (int buffers : {kIdxCacheMinBuffers, kIdxCacheMinBuffers + 3, kIdxCacheDefaultBuffers}) {
    SCOPED_TRACE(buffers);
    CacheSizeForTest size(buffers);
    // Fresh start: read leaf 1 and then ten more nodes, leaves 2..11 (the
    // root and branch are read on the way too, so count reads directly).
    reopen('E');
    ASSERT_EQ(idx_find(&h_, 1, firsts[1].c_str(), 0, nullptr, 0), kIdxGreaterRecord);
    std::uint64_t before = file_system_calls();
    ASSERT_EQ(idx_find(&h_, 1, firsts[1].c_str(), 0, nullptr, 0), kIdxGreaterRecord);
    EXPECT_EQ(file_system_calls(), before);  // root, branch and leaf cached
    for (int i = 2; i < 12; ++i)
      ASSERT_GE(idx_find(&h_, 1, firsts[static_cast<std::size_t>(i)].c_str(), 0, nullptr, 0), 0);
    before = file_system_calls();
    ASSERT_GE(idx_find(&h_, 1, firsts[1].c_str(), 0, nullptr, 0), 0);
    if (buffers == kIdxCacheMinBuffers)
      EXPECT_GT(file_system_calls(), before);  // evicted by the later reads
    else
      EXPECT_EQ(file_system_calls(), before);
  }
}

// What the engine keeps of a file goes with its handle, not its descriptor
// number: a second file opened on the number the first one had, in every
// mode, reads its own nodes, including the cached level-2 copy of a deep
// exclusive tree and a step from the cursor; the first, opened again beside
// it, still reads its own.
TEST_F(EngineTest, AFileOpenedOnAReusedDescriptorSeesOnlyItsOwnNodes) {
  // Long keys make a deep tree of few entries.
  const std::string tail(80, 'x');
  auto key_of = [&](char letter, int i) {
    char k[16];
    std::snprintf(k, sizeof k, "%c%04d", letter, i);
    return k + tail;
  };
  const std::string other = path("u.idx");
  IndexHandle u{};
  ASSERT_EQ(idx_create(&u, other.c_str(), 'E'), kIdxOk);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(idx_insert(&h_, 1, key_of('A', i).c_str(), i, nullptr, 0), kIdxOk);
    ASSERT_EQ(idx_insert(&u, 1, key_of('B', i).c_str(), i, "B", 1), kIdxOk);
  }
  ASSERT_GE(h_.height, 4);  // the upper directory serves
  ASSERT_EQ(idx_close(&h_), kIdxOk);
  ASSERT_EQ(idx_close(&u), kIdxOk);
  struct Open {
    const char* what;
    std::int16_t (*open)(IndexHandle*, const char*);
  };
  const Open opens[] = {
      {"exclusive", [](IndexHandle* h, const char* p) { return idx_open(h, p, 'E'); }},
      {"shared", [](IndexHandle* h, const char* p) { return idx_open(h, p, 'S'); }},
      {"read only", idx_open_read_only},
  };
  for (const Open& first : opens)
    for (const Open& second : opens) {
      SCOPED_TRACE(std::string(first.what) + " then " + second.what);
      ASSERT_EQ(first.open(&h_, file_.c_str()), kIdxOk);
      ASSERT_EQ(idx_find(&h_, 1, key_of('A', 1500).c_str(), 1500, nullptr, 0), kIdxOk);
      ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
      const FileHandle number = h_.file;
      ASSERT_EQ(idx_close(&h_), kIdxOk);
      ASSERT_EQ(second.open(&u, other.c_str()), kIdxOk);
      ASSERT_EQ(u.file, number);  // the system gave the number out again
      EXPECT_EQ(idx_find(&u, 1, key_of('A', 1500).c_str(), 1500, nullptr, 0), kIdxGreaterKey);
      EXPECT_EQ(u.key, key_of('B', 0));
      EXPECT_EQ(idx_find(&u, 1, key_of('B', 1500).c_str(), 1500, nullptr, 0), kIdxOk);
      ASSERT_EQ(idx_next(&u, 1, nullptr, 0), kIdxOk);
      EXPECT_EQ(u.key, key_of('B', 1501));
      ASSERT_EQ(first.open(&h_, file_.c_str()), kIdxOk);
      EXPECT_EQ(idx_find(&h_, 1, key_of('A', 1500).c_str(), 1500, nullptr, 0), kIdxOk);
      ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
      EXPECT_EQ(h_.key, key_of('A', 1501));
      ASSERT_EQ(idx_close(&h_), kIdxOk);
      ASSERT_EQ(idx_close(&u), kIdxOk);
    }
  ASSERT_EQ(idx_open(&h_, file_.c_str(), 'E'), kIdxOk);
  EXPECT_TRUE(clean(other)) << check_text(other);
}

// What a peek at the entries after the cursor gives is what the steps then
// meet, as far as the leaf goes; and nothing where the cursor is not known
// to stand on an entry in a leaf still cached, or in a shared file.
TEST_F(EngineTest, APeekAfterTheCursorGivesTheRecordsTheStepsMeet) {
  insert_n(1, "K%04d", 0, 400);
  insert_n(2, "L%04d", 0, 10);
  std::int32_t peeked[12];
  ASSERT_EQ(idx_find(&h_, 1, "K0100", 100, nullptr, 0), kIdxOk);
  const int n = idx_peek_records(&h_, 1, peeked, 12);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
    EXPECT_EQ(h_.record_number, peeked[i]) << i;
  }
  // The last entry of index 1 is followed by index 2's: none of them.
  ASSERT_EQ(idx_last(&h_, 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_peek_records(&h_, 1, peeked, 12), 0);
  // Between entries after a deletion, and with a change since the cursor
  // was placed, the leaf is not taken on trust.
  ASSERT_EQ(idx_find(&h_, 1, "K0200", 200, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_delete_current(&h_, 1), kIdxOk);
  EXPECT_EQ(idx_peek_records(&h_, 1, peeked, 12), 0);
  ASSERT_EQ(idx_find(&h_, 1, "K0300", 300, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_insert(&h_, 2, "M", 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_peek_records(&h_, 1, peeked, 12), 0);
  reopen('S');
  ASSERT_EQ(idx_find(&h_, 1, "K0100", 100, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_peek_records(&h_, 1, peeked, 12), 0);
}

// The suite runs once at the default size and once under DIC_NODE_CACHE=10.
TEST_F(EngineTest, TheCacheSizeComesFromTheEnvironment) {
  const char* v = std::getenv("DIC_NODE_CACHE");
  if (v != nullptr && std::string(v) != "10") GTEST_SKIP() << "DIC_NODE_CACHE=" << v << " set from outside";
  EXPECT_EQ(idx_cache_buffers(), v != nullptr ? 10 : kIdxCacheDefaultBuffers);
}

TEST_F(EngineTest, TheCacheSizeRefusesSizesOutOfRange) {
  int before = idx_cache_buffers();
  EXPECT_EQ(idx_cache_set_buffers(kIdxCacheMinBuffers - 1), kIdxBadArgument);
  EXPECT_EQ(idx_cache_set_buffers(kIdxCacheMaxBuffers + 1), kIdxBadArgument);
  EXPECT_EQ(idx_cache_buffers(), before);
}

// Two shared handles of a new file (the fuzz target's finding): one puts an
// entry into the lock table, the other then inserts in front of it in the
// same leaf, and the first deletes the entry under its cursor. The entry
// it deletes is its own, found again by key, not whatever now stands at
// its cursor's old place; so too on an ordinary index under a record lock,
// and a step back from a deleted entry lands before it.
TEST_F(EngineTest, ASharedHandleActsOnItsOwnEntryAfterAnotherInsertedBeforeIt) {
  reopen('S');
  ASSERT_EQ(idx_open(&b_, file_.c_str(), 'S'), kIdxOk);
  // The lock table: what the first handle put there, the second's entry
  // of index 1 sorting before it in the one leaf.
  ASSERT_EQ(idx_insert(&h_, kIdxLockIndex, "", 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_insert(&b_, 1, "", 0, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_delete_current(&h_, kIdxLockIndex), kIdxOk);
  EXPECT_EQ(idx_find(&b_, 1, "", 0, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_find(&h_, kIdxLockIndex, "", 1, nullptr, 0), kIdxNotFound);
  // Index 2 under a record lock.
  ASSERT_EQ(idx_insert(&h_, 2, "M", 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_find(&h_, 2, "M", 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(record_lock_take(&h_, 2), kIdxOk);
  ASSERT_EQ(idx_insert(&b_, 2, "A", 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_delete_current(&h_, 2), kIdxOk);
  EXPECT_EQ(idx_find(&b_, 2, "A", 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_find(&b_, 2, "M", 1, nullptr, 0), kIdxNotFound);
  // A step back from where a deleted entry stood, after the other handle
  // inserted in front of it.
  for (const char* k : {"C", "E", "G"}) ASSERT_EQ(idx_insert(&h_, 3, k, 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_delete(&h_, 3, "E", 1), kIdxOk);
  for (const char* k : {"A", "B", "D"}) ASSERT_EQ(idx_insert(&b_, 3, k, 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_prev(&h_, 3, nullptr, 0), kIdxOk);
  EXPECT_STREQ(h_.key, "D");
  ASSERT_EQ(idx_close(&b_), kIdxOk);
  ASSERT_EQ(idx_close(&h_), kIdxOk);
  EXPECT_TRUE(clean(file_)) << check_text(file_);
}

// An entry of the lock table itself cannot be locked (the fuzz target's
// walk out of order): its lock entry would be found and taken out again
// through the very cursor it locks, which then stood somewhere else.
TEST_F(EngineTest, AnEntryOfTheLockTableIsNeverLocked) {
  reopen('S');
  ASSERT_EQ(idx_insert(&h_, kIdxLockIndex, "\xff", -1, "pp", 2), kIdxOk);
  ASSERT_EQ(idx_find(&h_, kIdxLockIndex, "\xff", -1, nullptr, 0), kIdxOk);
  EXPECT_EQ(record_lock_take(&h_, kIdxLockIndex), kIdxBadArgument);
  EXPECT_EQ(record_lock_test(&h_, kIdxLockIndex), kIdxNotLocked);
  EXPECT_EQ(record_lock_release(&h_, kIdxLockIndex), kIdxOk);
  EXPECT_EQ(walk(&h_, kIdxLockIndex), std::vector<std::string>{"\xff"});
}

TEST_F(EngineTest, SharedHandlesSeeEachOthersChangesAndTakeSlotsInTurn) {
  reopen('S');
  ASSERT_EQ(idx_open(&b_, file_.c_str(), 'S'), kIdxOk);
  EXPECT_EQ(h_.lock_slot, 0);
  EXPECT_EQ(b_.lock_slot, 1);
  insert_n(1, "K%04d", 0, 300);
  ASSERT_EQ(idx_find(&b_, 1, "K0150", 150, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_delete(&h_, 1, "K0151", 151), kIdxOk);
  ASSERT_EQ(idx_next(&b_, 1, nullptr, 0), kIdxOk);  // re-found from the key text: skips the gone entry
  EXPECT_STREQ(b_.key, "K0152");
  ASSERT_EQ(idx_insert(&h_, 1, "K0152", 7, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_reread(&b_, 1, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_delete(&h_, 1, "K0152", 152), kIdxOk);
  EXPECT_EQ(idx_reread(&b_, 1, nullptr, 0), kIdxNoCurrent);
  EXPECT_STREQ(b_.key_text[1], "K0152");
  EXPECT_EQ(walk(&b_, 1).size(), 299u);
  ASSERT_EQ(idx_close(&h_), kIdxOk);
  IndexHandle c{};
  ASSERT_EQ(idx_open(&c, file_.c_str(), 'S'), kIdxOk);
  EXPECT_EQ(c.lock_slot, 0);
  EXPECT_EQ(idx_close(&c), kIdxOk);
  EXPECT_TRUE(clean(file_)) << check_text(file_);
}

TEST_F(EngineTest, RecordLocksBetweenSharedHandles) {
  reopen('S');
  ASSERT_EQ(idx_open(&b_, file_.c_str(), 'S'), kIdxOk);
  insert_n(1, "K%04d", 0, 20);
  ASSERT_EQ(idx_find(&h_, 1, "K0005", 5, nullptr, 0), kIdxOk);
  EXPECT_EQ(record_lock_test(&h_, 1), kIdxNotLocked);
  ASSERT_EQ(record_lock_take(&h_, 1), kIdxOk);
  EXPECT_EQ(record_lock_test(&h_, 1), kIdxLockedBySelf);
  ASSERT_EQ(idx_find(&b_, 1, "K0005", 5, nullptr, 0), kIdxOk);
  EXPECT_EQ(record_lock_test(&b_, 1), kIdxLockedByOther);
  EXPECT_EQ(record_lock_take(&b_, 1), kIdxLockedByOther);
  EXPECT_EQ(idx_delete(&b_, 1, "K0005", 5), kIdxLockedByOther);
  EXPECT_EQ(idx_delete_current(&b_, 1), kIdxLockRequired);
  // Moving the cursor gives the lock up.
  ASSERT_EQ(idx_next(&h_, 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(h_.record_lock_state[1], 'U');
  EXPECT_EQ(record_lock_test(&b_, 1), kIdxNotLocked);
  ASSERT_EQ(record_lock_take(&b_, 1), kIdxOk);
  EXPECT_EQ(idx_delete_current(&b_, 1), kIdxOk);
  EXPECT_EQ(idx_first(&h_, 17, nullptr, 0), kIdxNotFound);  // the lock went with the delete
  // A lock left by a closed handle's slot is removed by the next opener of that slot.
  ASSERT_EQ(idx_find(&b_, 1, "K0007", 7, nullptr, 0), kIdxOk);
  ASSERT_EQ(record_lock_take(&b_, 1), kIdxOk);
  EXPECT_EQ(idx_first(&h_, 17, nullptr, 0), kIdxOk);
  // Exclusive mode answers from the handle alone.
  IndexHandle e{};
  ASSERT_EQ(idx_create(&e, path("x.idx").c_str(), 'E'), kIdxOk);
  ASSERT_EQ(idx_insert(&e, 1, "A", 1, nullptr, 0), kIdxOk);
  EXPECT_EQ(record_lock_test(&e, 1), kIdxNotLocked);
  EXPECT_EQ(record_lock_test(&e, 2), kIdxNoCurrent);
  EXPECT_EQ(idx_close(&e), kIdxOk);
}

// A lock entry is the longest key the file holds: the locked index byte and
// 99 bytes of key text. A shared step past one stored under the highest
// record number searches from the next key text and must keep to its buffers.
TEST_F(EngineTest, TheLongestLockEntryUnderTheHighestRecordNumberIsSteppedPast) {
  reopen('S');
  const std::string longest(99, 'Z');
  ASSERT_EQ(idx_insert(&h_, 1, longest.c_str(), INT32_MAX, nullptr, 0), kIdxOk);
  ASSERT_EQ(idx_find(&h_, 1, longest.c_str(), INT32_MAX, nullptr, 0), kIdxOk);
  ASSERT_EQ(record_lock_take(&h_, 1), kIdxOk);
  IndexHandle& other = b_;
  ASSERT_EQ(idx_open(&other, file_.c_str(), 'S'), kIdxOk);
  std::uint8_t slot[2];
  ASSERT_EQ(idx_first(&other, kIdxLockIndex, slot, 2), kIdxOk);
  EXPECT_EQ(std::strlen(other.key), 100u);
  EXPECT_EQ(other.record_number, INT32_MAX);
  EXPECT_EQ(idx_next(&other, kIdxLockIndex, slot, 2), kIdxNotFound);
}

}  // namespace
