// Reading an index file another opener holds exclusively, without a lock and
// without a write; and the deferred writes of a private working copy.
#include "isam_fixture.h"

namespace {

class ReadOnlyTest : public IsamTest {
 protected:
  // An exclusive writer holding the file, with n keys K0000.. in it.
  std::string make(IndexHandle* writer, int n) {
    std::string p = path("r.idx");
    EXPECT_EQ(idx_create(writer, p.c_str(), 'E'), kIdxOk);
    char key[16];
    for (int i = 0; i < n; ++i) {
      std::snprintf(key, sizeof key, "K%04d", i);
      EXPECT_EQ(idx_insert(writer, 1, key, i + 1, nullptr, 0), kIdxOk);
    }
    return p;
  }
};

TEST_F(ReadOnlyTest, ReadsWhileAnExclusiveOpenerHoldsTheFileAndWritesNothing) {
  IndexHandle writer{};
  std::string p = make(&writer, 300);
  const auto before = read_all(p);
  IndexHandle reader{};
  ASSERT_EQ(idx_open_read_only(&reader, p.c_str()), kIdxOk);
  EXPECT_EQ(idx_find(&reader, 1, "K0150", 0, nullptr, 0), kIdxGreaterRecord);
  EXPECT_EQ(reader.record_number, 151);
  int seen = 1;
  while (idx_next(&reader, 1, nullptr, 0) == kIdxOk) ++seen;
  EXPECT_EQ(seen, 150);
  EXPECT_EQ(idx_close(&reader), kIdxOk);
  // Nothing can be written through it; the close then says that what was
  // refused is lost, and closes all the same.
  ASSERT_EQ(idx_open_read_only(&reader, p.c_str()), kIdxOk);
  EXPECT_EQ(idx_insert(&reader, 1, "NEW", 1, nullptr, 0), kIdxWriteFailed);
  EXPECT_EQ(idx_close(&reader), kIdxWriteFailed);
  EXPECT_EQ(reader.state, 'C');
  EXPECT_EQ(read_all(p), before);
  EXPECT_EQ(idx_close(&writer), kIdxOk);
}

TEST_F(ReadOnlyTest, ForgettingTheCacheSeesTheWritersChanges) {
  IndexHandle writer{};
  std::string p = make(&writer, 10);
  IndexHandle reader{};
  ASSERT_EQ(idx_open_read_only(&reader, p.c_str()), kIdxOk);
  EXPECT_EQ(idx_find(&reader, 1, "K0500", 0, nullptr, 0), kIdxNotFound);
  char key[16];
  for (int i = 10; i < 600; ++i) {  // splits: a new root
    std::snprintf(key, sizeof key, "K%04d", i);
    ASSERT_EQ(idx_insert(&writer, 1, key, i + 1, nullptr, 0), kIdxOk);
  }
  ASSERT_EQ(idx_forget_cache(&reader), kIdxOk);
  EXPECT_EQ(reader.height, writer.height);
  EXPECT_EQ(idx_find(&reader, 1, "K0500", 0, nullptr, 0), kIdxGreaterRecord);
  EXPECT_EQ(reader.record_number, 501);
  EXPECT_EQ(idx_close(&reader), kIdxOk);
  EXPECT_EQ(idx_close(&writer), kIdxOk);
}

TEST_F(ReadOnlyTest, RefusesWhatIsNoIndexFile) {
  std::string p = path("x.idx");
  write_all(p, std::vector<unsigned char>(4096, 'x'));
  IndexHandle h{};
  EXPECT_EQ(idx_open_read_only(&h, p.c_str()), kIdxNotIndexFile);
  EXPECT_EQ(idx_open_read_only(&h, path("missing.idx").c_str()), kIdxNotFound);
  EXPECT_EQ(idx_forget_cache(&h), kIdxNotOpen);
}

TEST_F(ReadOnlyTest, DeferredWritesReachTheFileAtCloseInTheSameTree) {
  IndexHandle h{};
  std::string p = path("w.idx");
  ASSERT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxOk);
  ASSERT_EQ(idx_defer_writes(&h), kIdxOk);
  char key[16];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(key, sizeof key, "K%04d", (i * 7919) % 2000);
    ASSERT_EQ(idx_insert(&h, 1, key, i + 1, nullptr, 0), kIdxOk);
  }
  ASSERT_EQ(idx_close(&h), kIdxOk);
  EXPECT_TRUE(clean(p)) << check_text(p);
  EXPECT_EQ(isam::index_check_file(p.c_str()).entries, 2000);
  IndexHandle shared{};
  ASSERT_EQ(idx_open(&shared, p.c_str(), 'S'), kIdxOk);
  EXPECT_EQ(idx_defer_writes(&shared), kIdxBadArgument);
  EXPECT_EQ(idx_close(&shared), kIdxOk);
}

}  // namespace
