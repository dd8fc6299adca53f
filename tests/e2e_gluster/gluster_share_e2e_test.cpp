// A team across machines: the shared dictionary on a GlusterFS volume of the
// test's own (tests/support/gluster_volume.h), mounted twice through the
// FUSE client, one mount per machine.  Each case runs with the volume as
// Gluster makes it and with the client's caching translators off: one-pair
// imports taking turns between the mounts, two imports of distinct lists at
// once beside look-ups, and two zelbras adding and deleting.  Afterwards
// the dictionary checks clean through both mounts and holds every pair
// once in each direction; where the program cannot make the volume safe,
// sharing is refused and nothing is written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gluster_volume.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWait = 30000;
constexpr int kSlot = 38;  // bytes of a DICCIO record
constexpr char kMain[] = "Escriba una pallabra";
constexpr int kTranslationColumn = 30;  // the translation field starts at column 34
constexpr char kList[] = "Entraes que principien";

std::string file_text(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The live entries of a DICCIO.dtc, as their texts, with how often each is there.
std::map<std::string, int> live_entries(const fs::path& data) {
  const std::string bytes = file_text(data);
  std::map<std::string, int> entries;
  for (std::size_t at = kSlot; at + kSlot <= bytes.size(); at += kSlot) {
    if (bytes[at] != 0) continue;
    ++entries[bytes.substr(at + 1, static_cast<unsigned char>(bytes[at + kSlot - 1]))];
  }
  return entries;
}

std::string entry(char direction, const std::string& headword, const std::string& translation) {
  return std::string(1, direction) + headword + std::string(15 - headword.size(), ' ') + translation;
}

// A word of four letters from a number: the user's letter, then three more.
std::string word(char user, int i) {
  return std::string("P") + user + static_cast<char>('A' + i / 26 % 26) + static_cast<char>('A' + i % 26);
}
std::string translation_of(const std::string& w) { return "T" + w.substr(1); }

// A word of eight letters from a number, far (in edit distance) from every
// other one: a word typed at zelbra that is near another headword gets the
// near spellings offered first.
std::string far_word(char user, int i) {
  std::uint32_t x = static_cast<std::uint32_t>(user) * 7919u + static_cast<std::uint32_t>(i) * 104729u + 12345u;
  std::string w;
  for (int k = 0; k < 8; ++k) {
    x = x * 1103515245u + 12345u;
    w += static_cast<char>('A' + (x >> 16) % 26);
  }
  return w;
}

struct Outcome {
  int status = -1;
  std::string output;
};

using Params = GlusterVolume::Options;

class GlusterShare : public ::testing::TestWithParam<Params> {
 protected:
  void SetUp() override {
    volume_ = std::make_unique<GlusterVolume>(GetParam());
    if (volume_->skipped()) GTEST_SKIP() << volume_->why_not();
    ASSERT_TRUE(volume_->ready()) << volume_->why_not();
    for (int m = 0; m < 2; ++m) dic_[m] = fs::path(volume_->mount(m)) / "dic";
    fs::create_directories(dic_[0]);
    for (int i = 0; i < 100 && !fs::exists(dic_[1]); ++i) usleep(50000);
    share_ = dicmd(0, "share on --empty");
  }
  void TearDown() override { volume_.reset(); }

  bool defaults() const { return GetParam() == Params::kDefaults; }

  // dicmd with the dictionary directory on mount m.
  Outcome dicmd(int m, const std::string& args) const {
    const std::string command = "cd '" + dic_[m].string() + "' && DIC_HOME=. '" + std::string(DIC_BIN_DIR) +
                                "/dicmd' " + args + " </dev/null 2>&1";
    Outcome o;
    if (std::FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.output.append(buf, n);
      const int status = pclose(p);
      o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return o;
  }

  // Writes pairs as an import list in the test's folder beside the mounts.
  fs::path pair_list(const std::string& name, const std::vector<std::pair<std::string, std::string>>& pairs) const {
    const fs::path list = fs::path(volume_->brick()).parent_path() / (name + ".tsv");
    std::ofstream out(list);
    for (const auto& [w, t] : pairs) out << w << "\t" << t << "\n";
    return list;
  }

  // Shared on, or refused where the program cannot make the volume safe;
  // false when refused, and then the directory is left as it was.
  bool shared_or_refused() {
    if (share_.status == 0) return true;
    EXPECT_TRUE(defaults()) << share_.output;
    EXPECT_EQ(share_.status, 5) << share_.output;
    EXPECT_NE(share_.output.find("gluster volume set " + volume_->volume() + " performance.quick-read off"),
              std::string::npos)
        << share_.output;
    EXPECT_FALSE(fs::exists(dic_[0] / "DICCIO.shr"));
    return false;
  }

  // check clean through both mounts, and each pair there once in each
  // direction (as the brick holds the file); look finds each through both.
  void expect_sound_with(const std::vector<std::pair<std::string, std::string>>& pairs, bool look_each) const {
    for (int m = 0; m < 2; ++m) {
      const Outcome c = dicmd(m, "check");
      EXPECT_EQ(c.status, 0) << "mount " << m << ": " << c.output;
    }
    const auto entries = live_entries(fs::path(volume_->brick()) / "dic" / "DICCIO.dtc");
    std::size_t lost = 0, twice = 0;
    for (const auto& [w, t] : pairs) {
      for (const std::string& e : {entry('E', w, t), entry('I', t, w)}) {
        const auto it = entries.find(e);
        if (it == entries.end()) ++lost;
        if (it != entries.end() && it->second > 1) ++twice;
      }
    }
    EXPECT_EQ(lost, 0u) << "entries missing of " << 2 * pairs.size();
    EXPECT_EQ(twice, 0u) << "entries there more than once";
    std::size_t entries_total = 0;
    for (const auto& [e, n] : entries) entries_total += static_cast<std::size_t>(n);
    EXPECT_EQ(entries_total, 2 * pairs.size());
    if (!look_each) return;
    for (int m = 0; m < 2; ++m)
      for (const auto& [w, t] : pairs) {
        const Outcome l = dicmd(m, "look --exact " + w);
        EXPECT_EQ(l.status, 0) << "mount " << m << " " << w << ": " << l.output;
      }
  }

  std::unique_ptr<GlusterVolume> volume_;
  fs::path dic_[2];
  Outcome share_;
};

// One pair at a time, the mounts taking turns: each import sees what the
// one before it added through the other mount.
TEST_P(GlusterShare, OnePairImportsTakingTurnsBetweenTheMounts) {
  if (!shared_or_refused()) return;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 6; ++i) {
    const std::string w = word('A', i);
    pairs.emplace_back(w, translation_of(w));
    const fs::path list = pair_list("one" + std::to_string(i), {pairs.back()});
    // The first makes the dictionary, empty (not the word list).
    const Outcome o = dicmd(i % 2, std::string("import ") + (i == 0 ? "--empty '" : "'") + list.string() + "'");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("2 entries added"), std::string::npos) << o.output;
  }
  expect_sound_with(pairs, true);
}

// Two imports of distinct lists at once, one through each mount, while a
// look-up runs in a loop through each mount.
TEST_P(GlusterShare, TwoImportsAtOnceBesideLookUps) {
  if (!shared_or_refused()) return;
  constexpr int kPairs = 400;
  // The first pair makes the dictionary, which needs it alone.
  std::vector<std::pair<std::string, std::string>> lists[2], all{{"CASA", "CASA"}};
  const Outcome first = dicmd(0, "import --empty '" + pair_list("first", all).string() + "'");
  ASSERT_EQ(first.status, 0) << first.output;
  for (int m = 0; m < 2; ++m)
    for (int i = 0; i < kPairs; ++i) {
      const std::string w = word(static_cast<char>('A' + m), i);
      lists[m].emplace_back(w, translation_of(w));
      all.emplace_back(w, translation_of(w));
    }
  std::atomic<bool> importing{true};
  std::atomic<int> damaged_looks{0}, looks{0};
  std::vector<std::thread> lookers;
  for (int m = 0; m < 2; ++m)
    lookers.emplace_back([&, m] {
      while (importing) {
        const Outcome l = dicmd(m, std::string("look P") + static_cast<char>('A' + (1 - m)));
        ++looks;
        if (l.status == 4 || l.status == 5) ++damaged_looks;
      }
    });
  Outcome imports[2];
  std::vector<std::thread> importers;
  for (int m = 0; m < 2; ++m) {
    const fs::path list = pair_list("list" + std::to_string(m), lists[m]);
    importers.emplace_back([&, m, list] { imports[m] = dicmd(m, "import '" + list.string() + "'"); });
  }
  for (auto& t : importers) t.join();
  importing = false;
  for (auto& t : lookers) t.join();
  for (int m = 0; m < 2; ++m) {
    EXPECT_EQ(imports[m].status, 0) << imports[m].output;
    EXPECT_NE(imports[m].output.find(std::to_string(2 * kPairs) + " entries added"), std::string::npos)
        << imports[m].output;
  }
  EXPECT_EQ(damaged_looks, 0) << "of " << looks << " look-ups";
  expect_sound_with(all, false);
}

// Two zelbras, one through each mount, adding in turns and deleting each
// other's pairs.
TEST_P(GlusterShare, TwoZelbrasAddingAndDeleting) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const auto in_mount = [&](int m, const std::string& program) {
    return "cd '" + dic_[m].string() + "' && PATH='" + DIC_BIN_DIR + "':\"$PATH\" DIC_HOME=. exec " + program;
  };
  if (!shared_or_refused()) {
    // Shared all the same (the choice made where the volume was safe, say):
    // zelbra and crovin say so before anything is written.
    const Outcome made = dicmd(0, "import --empty '" + pair_list("made", {{"CASA", "CASA"}}).string() + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    std::ofstream(dic_[0] / "DICCIO.shr") << "shared\n";
    const std::string before = file_text(fs::path(volume_->brick()) / "dic" / "DICCIO.dtc");
    TmuxSession crovin(in_mount(1, "crovin"));
    EXPECT_TRUE(crovin.wait_for("se pueden perder palabras", kWait)) << crovin.capture();
    crovin.send_keys({"Enter"});
    EXPECT_EQ(crovin.wait_exit(kWait), 0) << crovin.capture();
    TmuxSession z(in_mount(1, "zelbra"));
    EXPECT_TRUE(z.wait_for(kMain, kWait)) << z.capture();
    EXPECT_TRUE(z.wait_for("pue perder pallabres", kWait)) << z.capture();
    EXPECT_NE(z.row(25).find("./dic share on"), std::string::npos) << z.capture();
    z.send_keys({"Escape"});
    EXPECT_EQ(z.wait_exit(kWait), 0) << z.capture();
    EXPECT_EQ(file_text(fs::path(volume_->brick()) / "dic" / "DICCIO.dtc"), before);
    return;
  }
  std::unique_ptr<TmuxSession> z[2];
  for (int m = 0; m < 2; ++m) {
    z[m] = std::make_unique<TmuxSession>(in_mount(m, "zelbra"));
    ASSERT_TRUE(z[m]->started());
    ASSERT_TRUE(z[m]->wait_for(kMain, kWait)) << z[m]->capture();
    // Nothing to say about this file system.
    EXPECT_EQ(z[m]->capture().find("pue perder pallabres"), std::string::npos) << z[m]->capture();
  }
  const auto add = [](TmuxSession& s, const std::string& w) {
    s.send_text(w);
    s.send_keys({"Enter"});
    // The translation is asked for in its field: the cursor moves there.
    for (int i = 0; i < kWait / 20 && s.cursor().second < kTranslationColumn; ++i) usleep(20000);
    ASSERT_GE(s.cursor().second, kTranslationColumn) << w << "\n" << s.capture();
    s.send_text(translation_of(w));
    s.send_keys({"Enter"});
    for (int i = 0; i < kWait / 20 && s.cursor().second >= kTranslationColumn; ++i) usleep(20000);
    ASSERT_LT(s.cursor().second, kTranslationColumn) << w << "\n" << s.capture();
  };
  const auto del = [](TmuxSession& s, const std::string& w) {
    s.send_text(w);
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for(kList, kWait)) << w << "\n" << s.capture();
    ASSERT_NE(s.row(11).find("\u2502" + w), std::string::npos) << w << "\n" << s.capture();
    s.send_keys({"DC"});
    ASSERT_TRUE(s.wait_for(kMain, kWait)) << w << "\n" << s.capture();
  };
  constexpr int kPairs = 12;
  std::vector<std::pair<std::string, std::string>> kept;
  for (int i = 0; i < kPairs; ++i)
    for (int m = 0; m < 2; ++m) {
      const std::string w = far_word(static_cast<char>('A' + m), i);
      add(*z[m], w);
      if (::testing::Test::HasFatalFailure()) return;
    }
  // Each deletes every third pair of the other.
  for (int i = 0; i < kPairs; ++i)
    for (int m = 0; m < 2; ++m) {
      const std::string w = far_word(static_cast<char>('A' + (1 - m)), i);
      if (i % 3 == 0) {
        del(*z[m], w);
        if (::testing::Test::HasFatalFailure()) return;
      } else if (m == 0) {
        kept.emplace_back(far_word('A', i), translation_of(far_word('A', i)));
        kept.emplace_back(far_word('B', i), translation_of(far_word('B', i)));
      }
    }
  for (int m = 0; m < 2; ++m) {
    z[m]->send_keys({"Escape"});
    EXPECT_EQ(z[m]->wait_exit(kWait), 0) << z[m]->capture();
  }
  expect_sound_with(kept, true);
}

INSTANTIATE_TEST_SUITE_P(Options, GlusterShare,
                         ::testing::Values(Params::kDefaults, Params::kNoQuickRead, Params::kSafe),
                         [](const ::testing::TestParamInfo<Params>& p) {
                           return p.param == Params::kDefaults      ? "DefaultOptions"
                                  : p.param == Params::kNoQuickRead ? "QuickReadOff"
                                                                    : "SafeOptions";
                         });

}  // namespace
