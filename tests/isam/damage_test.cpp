// Damaged and foreign files: refused or reported with a result code, never
// read past a buffer, never walked for ever; the checker names the fault.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "isam_fixture.h"

namespace {

using Image = std::vector<unsigned char>;

void put16le(Image& b, std::size_t at, int v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
std::size_t node_at(int n) { return 1024u * static_cast<std::size_t>(n + 1); }

class DamageTest : public IsamTest {
 protected:
  // Three leaves (0, 1, 3) under root 2: K0000..K0199, 14-byte entries.
  std::string make_tree() {
    std::string p = path("d.idx");
    IndexHandle h{};
    EXPECT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxOk);
    char key[16];
    for (int i = 0; i < 200; ++i) {
      std::snprintf(key, sizeof key, "K%04d", i);
      EXPECT_EQ(idx_insert(&h, 1, key, i, nullptr, 0), kIdxOk);
    }
    EXPECT_EQ(h.root, 2);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(idx_close(&h), kIdxOk);
    EXPECT_TRUE(clean(p)) << check_text(p);
    return p;
  }
};

struct Damage {
  const char* name;
  std::function<void(Image&)> mutate;
  std::int16_t open_result;   // idx_open in exclusive mode
  const char* find_key;       // then idx_find for this key (if opened)
  std::int16_t find_result;
  std::int16_t open_shared = 1;  // idx_open in shared mode when it differs (1: the same)
};

TEST_F(DamageTest, DamagedNodesAndHeadersGiveResultCodes) {
  const Damage cases[] = {
      {"leaf claims 151 entries", [](Image& b) { put16le(b, node_at(1) + 2, 151); }, kIdxOk, "K0100", kIdxDamaged},
      {"leaf claims more entries than it holds", [](Image& b) { put16le(b, node_at(1) + 2, 90); }, kIdxOk, "K0100",
       kIdxDamaged},
      {"entry runs past the node", [](Image& b) { b[node_at(1) + 12 + 13 * 75] = 255; }, kIdxOk, "K0100",
       kIdxDamaged},
      {"free count out of range", [](Image& b) { put16le(b, node_at(1) + 4, -20); }, kIdxOk, "K0100", kIdxDamaged},
      {"child of the wrong level", [](Image& b) { put16le(b, node_at(1), 1); }, kIdxOk, "K0100", kIdxDamaged},
      {"child number outside the file", [](Image& b) { put16le(b, node_at(2) + 6, 30000); }, kIdxOk, "K0001",
       kIdxShortRead},
      {"negative child number", [](Image& b) { put16le(b, node_at(2) + 6, -7); }, kIdxOk, "K0001", kIdxDamaged},
      {"root of the wrong level", [](Image& b) { put16le(b, 10, 3); }, kIdxDamaged, nullptr, 0},
      {"height zero", [](Image& b) { put16le(b, 10, 0); }, kIdxDamaged, nullptr, 0},
      {"root beyond the file", [](Image& b) { put16le(b, 1, 400); }, kIdxShortRead, nullptr, 0},
      {"file cut after the header", [](Image& b) { b.resize(1024); }, kIdxShortRead, nullptr, 0},
      {"file cut inside the header", [](Image& b) { b.resize(20); }, kIdxShortRead, nullptr, 0},
      {"empty file", [](Image& b) { b.clear(); }, kIdxShortRead, nullptr, 0},
            // A shared opener meets the cut at once, walking the lock table.
      {"file cut before a leaf", [](Image& b) { b.resize(node_at(3)); }, kIdxOk, "K0199", kIdxShortRead,
       kIdxShortRead},
      {"signature", [](Image& b) { b[23] = 'e'; }, kIdxNotIndexFile, nullptr, 0},
  };
  std::string p = make_tree();
  const Image good = read_all(p);
  for (const Damage& d : cases) {
    Image b = good;
    d.mutate(b);
    write_all(p, b);
    EXPECT_FALSE(clean(p)) << d.name;
    for (char mode : {'E', 'S'}) {
      IndexHandle h{};
      std::int16_t want = mode == 'S' && d.open_shared != 1 ? d.open_shared : d.open_result;
      ASSERT_EQ(idx_open(&h, p.c_str(), mode), want) << d.name << " " << mode;
      if (want != kIdxOk) {
        EXPECT_NE(h.state, 'O');
        continue;
      }
      EXPECT_EQ(idx_find(&h, 1, d.find_key, 0, nullptr, 0), d.find_result) << d.name << " " << mode;
      // Whole walks end too, one way or the other.
      int steps = 0;
      for (std::int16_t r = idx_first(&h, 1, nullptr, 0); r == kIdxOk && steps < 1000; r = idx_next(&h, 1, nullptr, 0))
        ++steps;
      EXPECT_LT(steps, 1000) << d.name;
      steps = 0;
      for (std::int16_t r = idx_last(&h, 1, nullptr, 0); r == kIdxOk && steps < 1000; r = idx_prev(&h, 1, nullptr, 0))
        ++steps;
      EXPECT_LT(steps, 1000) << d.name;
      EXPECT_NE(idx_insert(&h, 1, d.find_key, 5000, nullptr, 0), kIdxOk) << d.name;
      idx_close(&h);
    }
  }
}

TEST_F(DamageTest, LoopingLeafLinksAreDamageNotAnEndlessWalk) {
  std::string p = make_tree();
  IndexHandle h{};
  // Empty leaves 1 and 3, then make them point at each other.
  ASSERT_EQ(idx_open(&h, p.c_str(), 'E'), kIdxOk);
  char key[16];
  for (int i = 71; i < 200; ++i) {
    std::snprintf(key, sizeof key, "K%04d", i);
    ASSERT_EQ(idx_delete(&h, 1, key, i), kIdxOk);
  }
  ASSERT_EQ(idx_close(&h), kIdxOk);
  Image b = read_all(p);
  ASSERT_EQ(b[node_at(1) + 2], 0);
  ASSERT_EQ(b[node_at(3) + 2], 0);
  put16le(b, node_at(3) + 8, 1);   // 3 -> 1 -> 3 ...
  put16le(b, node_at(1) + 10, 3);  // and back
  write_all(p, b);
  isam::IndexCheckReport r = isam::index_check_file(p.c_str());
  EXPECT_FALSE(r.clean());
  bool named = false;
  for (const auto& q : r.problems) named |= q.text.find("loop") != std::string::npos;
  EXPECT_TRUE(named) << check_text(p);
  ASSERT_EQ(idx_open(&h, p.c_str(), 'E'), kIdxOk);
  EXPECT_EQ(idx_find(&h, 1, "K0100", 0, nullptr, 0), kIdxDamaged);
  ASSERT_EQ(idx_find(&h, 1, "K0070", 70, nullptr, 0), kIdxOk);
  EXPECT_EQ(idx_next(&h, 1, nullptr, 0), kIdxDamaged);
  EXPECT_EQ(idx_last(&h, 1, nullptr, 0), kIdxDamaged);
  ASSERT_EQ(idx_close(&h), kIdxOk);
  // A shared opener walks the lock table (the last index) at once and meets
  // the loop there.
  EXPECT_EQ(idx_open(&h, p.c_str(), 'S'), kIdxDamaged);
}

TEST_F(DamageTest, LeafLinksThatLeadBackToEntriesEndTheWalk) {
  std::string p = make_tree();
  Image b = read_all(p);
  put16le(b, node_at(3) + 8, 0);  // last leaf -> first leaf, all holding entries
  write_all(p, b);
  EXPECT_FALSE(clean(p));
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, p.c_str(), 'E'), kIdxOk);
  std::int16_t r = idx_first(&h, 1, nullptr, 0);
  int steps = 0;
  while (r == kIdxOk && steps < 1000) {
    r = idx_next(&h, 1, nullptr, 0);
    ++steps;
  }
  EXPECT_EQ(r, kIdxDamaged);
  EXPECT_EQ(steps, 200);
  ASSERT_EQ(idx_close(&h), kIdxOk);
  // The shared opener's walk of the lock table runs off the last leaf into
  // the first one at once.
  EXPECT_EQ(idx_open(&h, p.c_str(), 'S'), kIdxDamaged);
}

// The state a split leaves when its program stops after writing the two
// halves but before the right neighbour's back link and the parent: leaf 1
// is linked from leaf 0 but named by no branch, and leaf 3 still points
// back at 0. Every entry is still found, walked and kept in order.
TEST_F(DamageTest, AnInterruptedSplitLosesNothing) {
  std::string p = make_tree();
  Image b = read_all(p);
  const std::size_t root = node_at(2);
  ASSERT_EQ(get16le(b, root + 2), 2);
  std::size_t e0 = root + 12;
  std::size_t len = 1u + b[e0];
  std::size_t used = 1012u - static_cast<std::size_t>(get16le(b, root + 4));
  std::memmove(&b[e0], &b[e0 + len], used - len);
  std::memset(&b[e0 + used - len], 0, len);
  put16le(b, root + 2, 1);
  put16le(b, root + 4, get16le(b, root + 4) + static_cast<int>(len));
  put16le(b, node_at(3) + 10, 0);
  write_all(p, b);
  EXPECT_FALSE(clean(p));
  for (char mode : {'E', 'S'}) {
    IndexHandle h{};
    ASSERT_EQ(idx_open(&h, p.c_str(), mode), kIdxOk);
    char key[16];
    for (int i = 0; i < 200; ++i) {
      std::snprintf(key, sizeof key, "K%04d", i);
      ASSERT_EQ(idx_find(&h, 1, key, i, nullptr, 0), kIdxOk) << mode << " " << key;
    }
    int n = 0;
    for (std::int16_t r = idx_first(&h, 1, nullptr, 0); r == kIdxOk; r = idx_next(&h, 1, nullptr, 0)) ++n;
    EXPECT_EQ(n, 200 + 60 * (mode == 'S')) << mode;
    n = 0;
    for (std::int16_t r = idx_last(&h, 1, nullptr, 0); r == kIdxOk; r = idx_prev(&h, 1, nullptr, 0)) ++n;
    EXPECT_EQ(n, 200 + 60 * (mode == 'S')) << mode;
    // New keys inside the unnamed leaf go into it, in order, and split it.
    for (int i = 0; i < 60; ++i) {
      std::snprintf(key, sizeof key, "K%04dX", 100 + (mode == 'S'));
      ASSERT_EQ(idx_insert(&h, 1, key, i, nullptr, 0), kIdxOk) << i;
    }
    ASSERT_EQ(idx_find(&h, 1, key, 59, nullptr, 0), kIdxOk);
    ASSERT_EQ(idx_next(&h, 1, nullptr, 0), kIdxOk);
    EXPECT_EQ(h.record_number, 101 + (mode == 'S'));
    for (int i = 0; i < 200; ++i) {
      std::snprintf(key, sizeof key, "K%04d", i);
      ASSERT_EQ(idx_find(&h, 1, key, i, nullptr, 0), kIdxOk) << mode << " " << key;
    }
    ASSERT_EQ(idx_close(&h), kIdxOk);
  }
  for (const auto& q : isam::index_check_file(p.c_str()).problems)
    EXPECT_EQ(q.text.find("not above"), std::string::npos) << q.text;  // order kept
}

// A file that cannot grow (the file-size limit stands in for a full disk):
// the insertion that needs new blocks fails with a write code, the tree is
// left as it was, and once there is room again insertions go on.
TEST_F(DamageTest, AFileThatCannotGrowKeepsItsTree) {
  std::string p = path("full.idx");
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 6000;  // room for node 3 of the three spares the second split wants
    IndexHandle h{};
    if (idx_create(&h, p.c_str(), 'E') != kIdxOk) _exit(1);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
    char key[16];
    int i = 0;
    std::int16_t r = kIdxOk;
    for (; i < 1000 && r == kIdxOk; ++i) {
      std::snprintf(key, sizeof key, "K%04d", i);
      r = idx_insert(&h, 1, key, i, nullptr, 0);
    }
    if (r != kIdxShortWrite && r != kIdxWriteFailed) _exit(3);
    int stored = i - 1;
    if (setrlimit(RLIMIT_FSIZE, &old) != 0) _exit(4);
    for (int j = 0; j < stored; ++j) {
      std::snprintf(key, sizeof key, "K%04d", j);
      if (idx_find(&h, 1, key, j, nullptr, 0) != kIdxOk) _exit(5);
    }
    std::snprintf(key, sizeof key, "K%04d", stored);
    if (idx_find(&h, 1, key, stored, nullptr, 0) == kIdxOk) _exit(6);  // the failed one is not there
    for (int j = stored; j < 1000; ++j) {
      std::snprintf(key, sizeof key, "K%04d", j);
      if (idx_insert(&h, 1, key, j, nullptr, 0) != kIdxOk) _exit(7);
    }
    _exit(idx_close(&h) == kIdxOk ? 0 : 8);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(clean(p)) << check_text(p);
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, p.c_str(), 'E'), kIdxOk);
  int n = 0;
  for (std::int16_t r = idx_first(&h, 1, nullptr, 0); r == kIdxOk; r = idx_next(&h, 1, nullptr, 0)) ++n;
  EXPECT_EQ(n, 1000);
  EXPECT_EQ(idx_close(&h), kIdxOk);
}

// An entry whose key text is longer than any caller may store: its record
// lock cannot be looked up, and saying so reads nothing past a buffer.
TEST_F(DamageTest, AKeyTooLongToLockIsReportedAsDamage) {
  std::string p = path("long.idx");
  IndexHandle h{};
  ASSERT_EQ(idx_create(&h, p.c_str(), 'E'), kIdxOk);
  ASSERT_EQ(idx_close(&h), kIdxOk);
  Image b = read_all(p);
  const std::size_t leaf = node_at(0);
  const std::size_t text = 101;
  const std::size_t len = 1 + text + 6;  // index byte, text, NUL, record, part
  b[leaf + 12] = static_cast<unsigned char>(len);
  b[leaf + 13] = 1;
  std::memset(&b[leaf + 14], 'B', text);
  b[leaf + 14 + text] = 0;
  b[leaf + 15 + text] = 1;  // record 1
  b[leaf + 19 + text] = 0x80;
  put16le(b, leaf + 2, 1);
  put16le(b, leaf + 4, static_cast<int>(1012 - (len + 1)));
  write_all(p, b);
  ASSERT_EQ(idx_open(&h, p.c_str(), 'S'), kIdxOk);
  ASSERT_EQ(idx_find(&h, 1, std::string(99, 'B').c_str(), 0, nullptr, 0), kIdxGreaterKey);
  EXPECT_EQ(record_lock_test(&h, 1), kIdxDamaged);
  EXPECT_EQ(idx_close(&h), kIdxOk);
}

TEST_F(DamageTest, CheckerToolExitCodes) {
  const char* bin = std::getenv("DIC_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  std::string tool = std::string(bin) + "/idxcheck";
  std::string p = make_tree();
  auto run = [&](const std::string& file) {
    std::string cmd = "'" + tool + "' '" + file + "' >/dev/null";
    int s = std::system(cmd.c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  EXPECT_EQ(run(p), 0);
  Image b = read_all(p);
  put16le(b, node_at(1) + 2, 151);
  write_all(p, b);
  EXPECT_EQ(run(p), 1);
  EXPECT_EQ(run(path("missing.idx")), 2);
}

}  // namespace
