// dicmd check and repair on damaged dictionaries: damage of the index file
// (the kinds the engine's damage tests make), of the records, of their
// agreement with the index and of the free chain.  check finds each one;
// repair makes the dictionary clean again without losing a sound record.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "dicmd_fixture.h"
#include "isam/isam.h"

using namespace dicmd_test;

namespace {

constexpr int kEntries = 300;
constexpr size_t kSlot = 38;

std::string word(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "PALABRA%03d", (i * 7) % kEntries);
  return text;
}

void put16(std::string& b, size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, size_t at, int v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
int get16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
size_t node_at(int n) { return 1024u * static_cast<size_t>(n + 1); }

// The first leaf that holds entries.
int some_leaf(const std::string& idx) {
  for (int n = 0; node_at(n) + 1024 <= idx.size(); ++n)
    if (get16(idx, node_at(n)) == 0 && get16(idx, node_at(n) + 2) > 0) return n;
  return -1;
}

struct Files {
  std::string dtc, idx;
};

struct Damage {
  const char* name;
  std::function<void(Files&)> mutate;
  const char* found;             // a text check prints
  std::vector<int> lost;         // records repair cannot keep (1-based)
  int changed = 0;               // a record whose text the damage changed
};

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> values;
    for (int i = 0; i < kEntries; ++i) values.push_back(entry('E', word(i), "TORNA" + std::to_string(i)));
    write_dictionary(home.path(), values);
    // Two records deleted the ordinary way: the chain is 12 -> 11 -> 0.
    delete_record(home.path(), 11);
    delete_record(home.path(), 12);
    original = read_records(home.path());
    ASSERT_EQ(dicmd(home.path(), {"check"}).status, 0);
  }
  Files files() const { return {read_file(home.file("DICCIO.dtc")), read_file(home.file("DICCIO.idx"))}; }
  void put(const Files& f) const {
    write_file(home.file("DICCIO.dtc"), f.dtc);
    write_file(home.file("DICCIO.idx"), f.idx);
  }
  ScratchDir home;
  std::vector<std::string> original;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      // The index file, as the engine's damage tests spoil it.
      {"leaf claims 151 entries", [](Files& f) { put16(f.idx, node_at(some_leaf(f.idx)) + 2, 151); }, "damage", {}},
      {"entry runs past the node", [](Files& f) { f.idx[node_at(some_leaf(f.idx)) + 12] = static_cast<char>(255); },
       "damage", {}},
      {"leaf of the wrong level", [](Files& f) { put16(f.idx, node_at(some_leaf(f.idx)), 1); }, "damage", {}},
      {"signature", [](Files& f) { f.idx[23] = 'e'; }, "cannot open", {}},
      {"file cut inside the header", [](Files& f) { f.idx.resize(20); }, "cannot", {}},
      {"file cut before a leaf", [](Files& f) { f.idx.resize(node_at(2)); }, "damage", {}},
      // The records.
      {"status byte neither live nor free", [](Files& f) { f.dtc[5 * kSlot] = 0x42; }, "record 5 is unsound", {5}},
      {"text length past the field", [](Files& f) { f.dtc[6 * kSlot + 37] = static_cast<char>(200); },
       "record 6 is unsound", {6}},
      {"a byte after the text's end",
       [](Files& f) { f.dtc[7 * kSlot + 1 + static_cast<unsigned char>(f.dtc[7 * kSlot + 37])] = 'X'; },
       "record 7 is unsound", {7}},
      // Records and index disagree.
      {"a record freed behind the index's back", [](Files& f) { f.dtc[8 * kSlot] = static_cast<char>(0xFF); },
       "names a deleted record", {8}},
      {"a record's text changed", [](Files& f) { f.dtc[9 * kSlot + 1 + 16] = 'Z'; }, "has no index entry", {}, 9},
      {"a key deleted from the index", nullptr, "record 10 \"EPALABRA", {}},
      // The free chain.
      {"the chain loops", [](Files& f) { put32(f.dtc, 11 * kSlot + 1, 12); }, "the chain loops", {}},
      {"the chain names a live record", [](Files& f) { put32(f.dtc, 0, 3); }, "which is not free", {}},
      {"the chain leaves the file", [](Files& f) { put32(f.dtc, 12 * kSlot + 1, 9999); }, "outside the data file",
       {}},
      {"a free record off the chain", [](Files& f) { put32(f.dtc, 12 * kSlot + 1, 0); },
       "record 11 is free but not on the free chain", {}},
  };
  return table;
}

// The key of record 10 removed through the engine, its record left live.
void delete_key_of_record_10(const ScratchDir& home, const std::string& value) {
  IndexHandle h{};
  ASSERT_EQ(idx_open(&h, home.file("DICCIO.idx").c_str(), 'E'), kIdxOk);
  ASSERT_EQ(idx_delete(&h, 1, value.c_str(), 10), kIdxOk);
  ASSERT_EQ(idx_close(&h), kIdxOk);
}

TEST_F(DamageTest, CheckFindsEachDamage) {
  const Files good = files();
  for (const Damage& d : damages()) {
    put(good);
    if (d.mutate) {
      Files f = good;
      d.mutate(f);
      put(f);
    } else {
      delete_key_of_record_10(home, original[9]);
    }
    const Outcome r = dicmd(home.path(), {"check"});
    EXPECT_EQ(r.status, 4) << d.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(d.found), std::string::npos) << d.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("DICCIO: damaged"), std::string::npos) << d.name << "\n" << r.out;
  }
}

// The damaged files of each case, repaired: check is clean, every record
// that was sound is there under its own number, and the unsound ones are
// listed.
TEST_F(DamageTest, RepairMakesEachDamageCleanKeepingEverySoundRecord) {
  const Files good = files();
  for (const Damage& d : damages()) {
    put(good);
    if (d.mutate) {
      Files f = good;
      d.mutate(f);
      put(f);
    } else {
      delete_key_of_record_10(home, original[9]);
    }
    const Outcome r = dicmd(home.path(), {"repair"});
    EXPECT_EQ(r.status, 0) << d.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("DICCIO: repaired"), std::string::npos) << d.name << "\n" << r.out;
    const Outcome c = dicmd(home.path(), {"check"});
    EXPECT_EQ(c.status, 0) << d.name << "\n" << c.out << c.err;
    std::vector<std::string> expected = original;
    for (int n : d.lost) {
      expected[static_cast<size_t>(n - 1)].clear();
      if (std::string(d.found).find("unsound") != std::string::npos) {
        EXPECT_NE(r.out.find("not kept: record " + std::to_string(n) + ":"), std::string::npos) << d.name << r.out;
      }
    }
    if (d.changed != 0) expected[static_cast<size_t>(d.changed - 1)][16] = 'Z';
    EXPECT_EQ(read_records(home.path()), expected) << d.name;
    EXPECT_EQ(access(home.file("AUX$$$.dtc").c_str(), F_OK), -1) << d.name;
  }
}

TEST_F(DamageTest, RepairWithoutAnIndexBuildsOne) {
  std::remove(home.file("DICCIO.idx").c_str());
  EXPECT_EQ(dicmd(home.path(), {"check"}).status, 4);
  const Outcome r = dicmd(home.path(), {"repair"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dicmd(home.path(), {"check"}).status, 0);
  EXPECT_EQ(read_records(home.path()), original);
}

// Killed at each step, the repair leaves the damaged dictionary as it was
// (before the marker) or the repaired one (from the marker on); a second
// repair ends the job.
TEST_F(DamageTest, AKillDuringRepairLeavesAWholeDictionary) {
  Files damaged = files();
  damaged.dtc[5 * kSlot] = 0x42;
  std::vector<std::string> expected = original;
  expected[4].clear();
  const struct {
    const char* step;
    bool replaced;
  } steps[] = {{"copy", false}, {"built", false}, {"marked", true},
               {"data", true},  {"index", true},  {"done", true}};
  for (const auto& s : steps) {
    put(damaged);
    const std::string before = dictionary_bytes(home.path());
    const Outcome killed = dicmd(home.path(), {"repair"}, "", {std::string("DIC_TEST_KILL_AT=") + s.step});
    EXPECT_EQ(killed.status, 128 + 9) << s.step << killed.err;
    if (!s.replaced) {
      EXPECT_EQ(dictionary_bytes(home.path()), before) << s.step;
    }
    EXPECT_EQ(dicmd(home.path(), {"check"}).status, s.replaced ? 0 : 4) << s.step;
    const Outcome again = dicmd(home.path(), {"repair"});
    EXPECT_EQ(again.status, 0) << s.step << again.err;
    EXPECT_EQ(dicmd(home.path(), {"check"}).status, 0) << s.step;
    EXPECT_EQ(read_records(home.path()), expected) << s.step;
    for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok", "AUX$$$.jnl"})
      EXPECT_EQ(access(home.file(name).c_str(), F_OK), -1) << s.step << " " << name;
  }
}

TEST_F(DamageTest, RepairLeavesADictionaryInUseAlone) {
  IndexHandle held{};
  ASSERT_EQ(idx_open(&held, home.file("DICCIO.idx").c_str(), 'E'), kIdxOk);
  const std::string before = dictionary_bytes(home.path());
  const Outcome r = dicmd(home.path(), {"repair"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
  idx_close(&held);
  EXPECT_EQ(dictionary_bytes(home.path()), before);
}

TEST_F(DamageTest, APartialSlotAtTheEndIsANoteOnly) {
  Files f = files();
  f.dtc += std::string(3, '\0');
  put(f);
  const Outcome r = dicmd(home.path(), {"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("note: the data file ends in a partial slot"), std::string::npos) << r.out;
}

// More findings than the list shows: the shown ones and the "more" add up
// to the total of the last line.
TEST_F(DamageTest, TheCutListAgreesWithTheTotal) {
  Files f = files();
  for (int r = 1; r <= 150; ++r) f.dtc[static_cast<size_t>(r) * kSlot] = 0x42;
  f.dtc += std::string(3, '\0');  // and a note
  put(f);
  const Outcome r = dicmd(home.path(), {"check"});
  EXPECT_EQ(r.status, 4) << r.out;
  size_t listed = 0, more = 0, total = 0, damage = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("damage: ", 0) == 0 || line.rfind("note: ", 0) == 0) ++listed;
    std::sscanf(line.c_str(), "... and %zu findings more", &more);
    std::sscanf(line.c_str(), "DICCIO: damaged: %zu findings, %zu of them damage", &total, &damage);
  }
  EXPECT_EQ(listed, 100u) << r.out;
  EXPECT_GT(more, 0u) << r.out;
  EXPECT_EQ(listed + more, total) << r.out;
  EXPECT_LT(damage, total) << r.out;
}

TEST_F(DamageTest, CheckChangesNothing) {
  Files f = files();
  f.dtc[5 * kSlot] = 0x42;
  put(f);
  const std::string before = dictionary_bytes(home.path());
  EXPECT_EQ(dicmd(home.path(), {"check"}).status, 4);
  EXPECT_EQ(dictionary_bytes(home.path()), before);
}

}  // namespace
