// Two zelbras on one shared dictionary directory (dicmd share on), each in a
// tmux terminal of its own: they add words in turns and each sees the
// other's; both delete the same entry at once; a compaction waits until the
// other has quit; a zelbra killed outright blocks nobody.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/dictionary_sharing.h"
#include "isam/index_check.h"
#include "isam/isam.h"
#include "tests/support/tmux_session.h"
#include "tests/support/wait_until.h"
#include "tests/support/zelbra_words.h"
#include "tools/archive/dic_archive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWait = 20000;
constexpr std::chrono::milliseconds kWaitTime{kWait};
constexpr char kMain[] = "Escriba una pallabra";
constexpr char kList[] = "Entraes que principien";
constexpr char kInUse[] = "El diccionariu ta n'usu";
constexpr int kSlot = 38;  // bytes of a DICCIO record

std::string file_text(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The live entries of a DICCIO.dtc, as their texts.
std::multiset<std::string> live_entries(const fs::path& data) {
  const std::string bytes = file_text(data);
  std::multiset<std::string> entries;
  for (std::size_t at = kSlot; at + kSlot <= bytes.size(); at += kSlot) {
    if (bytes[at] != 0) continue;
    entries.insert(bytes.substr(at + 1, static_cast<unsigned char>(bytes[at + kSlot - 1])));
  }
  return entries;
}

// A word of four letters from a number: the user's letter, then three more.
std::string word(char user, int i) {
  return std::string("P") + user + static_cast<char>('A' + i / 26) + static_cast<char>('A' + i % 26);
}

class SharedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("dic-e2e-share-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(dir_);
    // Shared before any dictionary is there: the zelbras make it.
    ASSERT_EQ(run("env DIC_HOME=. dicmd share on --empty"), 0);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  std::string in_dir(const std::string& command) const {
    return "cd '" + dir_.string() + "' && PATH='" + DIC_BIN_DIR + "':\"$PATH\" exec " + command;
  }

  int run(const std::string& command) const {
    const int status = std::system(("(" + in_dir(command) + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A zelbra at its main screen; its process number goes to pid_file.
  std::unique_ptr<TmuxSession> zelbra(const std::string& pid_file = "") const {
    const std::string command =
        pid_file.empty() ? "zelbra" : "sh -c 'echo $$ > \"" + pid_file + "\"; exec zelbra'";
    auto session = std::make_unique<TmuxSession>(in_dir(command));
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->wait_for(kMain, kWait)) << session->capture();
    return session;
  }

  static void add(TmuxSession& z, const std::string& headword, const std::string& translation) {
    ASSERT_TRUE(zelbra_add(z, headword, translation, kZelbraCastilianColumn, kWait)) << headword << "\n" << z.capture();
  }

  // Every headword and translation the list of matches shows for a word,
  // page after page ("HEADWORD TRANSLATION"); back at the main screen after.
  static std::set<std::string> list_of(TmuxSession& z, const std::string& start, int pages) {
    z.send_text(start);
    z.send_keys({"Enter"});
    EXPECT_TRUE(z.wait_for(kList, kWait)) << z.capture();
    std::set<std::string> rows;
    for (int page = 0; page < pages; ++page) {
      if (page > 0) {
        const std::string before = z.row(11);
        z.send_keys({"PageDown"});
        EXPECT_TRUE(test_wait::wait_until([&] { return z.row(11) != before; }, kWaitTime)) << z.capture();
      }
      for (int r = 11; r <= 20; ++r) {
        std::string headword, translation;
        // "║    │PAAA                │      │TAAA                │ ..."
        const std::string line = z.row(r);
        const auto first = line.find("\u2502");
        if (first == std::string::npos) continue;
        std::istringstream words(line.substr(first + 3));
        words >> headword;
        const auto second = line.find("\u2502", line.find("\u2502", first + 3) + 3);
        if (second == std::string::npos) continue;
        std::istringstream words2(line.substr(second + 3));
        words2 >> translation;
        if (!headword.empty() && headword.find("\u2502") == std::string::npos) rows.insert(headword + " " + translation);
      }
    }
    z.send_keys({"Escape"});
    EXPECT_TRUE(z.wait_for(kMain, kWait)) << z.capture();
    return rows;
  }

  static void quit(TmuxSession& z) {
    z.send_keys({"Escape"});
    EXPECT_EQ(z.wait_exit(kWait), 0) << z.capture();
  }

  void expect_index_clean() const {
    const isam::IndexCheckReport report = isam::index_check_file((dir_ / "DICCIO.idx").c_str());
    EXPECT_TRUE(report.clean()) << (report.problems.empty() ? "" : report.problems[0].text);
  }

  fs::path dir_;
};

TEST_F(SharedDirectory, TwoZelbrasAddingInTurnsBothSeeEveryPair) {
  auto a = zelbra();
  auto b = zelbra();
  constexpr int kPairs = 50;
  std::set<std::string> expected;
  for (int i = 0; i < kPairs; ++i) {
    add(*a, word('A', i), "T" + word('A', i).substr(1));
    add(*b, word('B', i), "T" + word('B', i).substr(1));
    expected.insert(word('A', i) + " T" + word('A', i).substr(1));
    expected.insert(word('B', i) + " T" + word('B', i).substr(1));
  }
  EXPECT_EQ(list_of(*a, "P", 2 * kPairs / 10), expected);
  EXPECT_EQ(list_of(*b, "P", 2 * kPairs / 10), expected);
  quit(*a);
  quit(*b);
  // Each pair in both directions, once.
  const auto entries = live_entries(dir_ / "DICCIO.dtc");
  EXPECT_EQ(entries.size(), 4u * kPairs);
  for (const std::string& pair : expected) {
    const std::string headword = pair.substr(0, pair.find(' '));
    const std::string translation = pair.substr(pair.find(' ') + 1);
    std::string forward = "E" + headword + std::string(15 - headword.size(), ' ') + translation;
    std::string backward = "I" + translation + std::string(15 - translation.size(), ' ') + headword;
    EXPECT_EQ(entries.count(forward), 1u) << forward;
    EXPECT_EQ(entries.count(backward), 1u) << backward;
  }
  expect_index_clean();
}

TEST_F(SharedDirectory, DelOfTheSameEntryFromBothSidesEndsWithASoundList) {
  auto a = zelbra();
  auto b = zelbra();
  add(*a, "gato", "gatu");
  add(*a, "gatera", "gatera");
  for (TmuxSession* z : {a.get(), b.get()}) {
    z->send_text("gato");
    z->send_keys({"Enter"});
    ASSERT_TRUE(z->wait_for(kList, kWait)) << z->capture();
    EXPECT_NE(z->row(11).find("\u2502GATO"), std::string::npos) << z->capture();
  }
  a->send_keys({"DC"});
  b->send_keys({"DC"});
  // Nothing begins with GATO any more: both lists close, neither program ends.
  for (TmuxSession* z : {a.get(), b.get()}) {
    EXPECT_TRUE(z->wait_for(kMain, kWait)) << z->capture();
    EXPECT_EQ(z->wait_exit(200), -1) << z->capture();
  }
  // The other pair is still there for both.
  EXPECT_EQ(list_of(*b, "gat", 1), (std::set<std::string>{"GATERA GATERA"}));
  EXPECT_EQ(list_of(*a, "gat", 1), (std::set<std::string>{"GATERA GATERA"}));
  quit(*a);
  quit(*b);
  EXPECT_EQ(live_entries(dir_ / "DICCIO.dtc"),
            (std::multiset<std::string>{"EGATERA         GATERA", "IGATERA         GATERA"}));
  expect_index_clean();
}

TEST_F(SharedDirectory, AListWhoseLineAnotherDeletedStartsAgain) {
  auto a = zelbra();
  auto b = zelbra();
  add(*a, "gato", "gatu");
  add(*a, "gatera", "gatera");
  a->send_text("gat");
  a->send_keys({"Enter"});
  ASSERT_TRUE(a->wait_for(kList, kWait)) << a->capture();
  EXPECT_NE(a->row(11).find("\u2502GATERA"), std::string::npos) << a->capture();
  // b deletes the pair on a's first line.
  b->send_text("gatera");
  b->send_keys({"Enter"});
  ASSERT_TRUE(b->wait_for(kList, kWait)) << b->capture();
  b->send_keys({"DC"});
  ASSERT_TRUE(b->wait_for(kMain, kWait)) << b->capture();
  // a moves its bar: the list starts again without the line.
  a->send_keys({"Down"});
  EXPECT_TRUE(test_wait::wait_until([&] { return a->row(11).find("GATERA") == std::string::npos; }, kWaitTime))
      << a->capture();
  EXPECT_NE(a->row(11).find("\u2502GATO"), std::string::npos) << a->capture();
  EXPECT_EQ(a->capture().find("GATERA"), std::string::npos) << a->capture();
  EXPECT_EQ(a->wait_exit(200), -1) << a->capture();
  a->send_keys({"Escape"});
  EXPECT_TRUE(a->wait_for(kMain, kWait)) << a->capture();
  quit(*a);
  quit(*b);
  expect_index_clean();
}

TEST_F(SharedDirectory, CompactionWaitsUntilTheOtherHasQuit) {
  auto a = zelbra();
  auto b = zelbra();
  add(*a, "gato", "gatu");
  add(*b, "perro", "perru");
  a->send_text("gato");
  a->send_keys({"Enter"});
  ASSERT_TRUE(a->wait_for(kList, kWait)) << a->capture();
  a->send_keys({"DC"});
  ASSERT_TRUE(a->wait_for(kMain, kWait)) << a->capture();
  const std::string before = file_text(dir_ / "DICCIO.dtc");
  a->send_keys({"S-F1"});
  ASSERT_TRUE(a->wait_for(kInUse, kWait)) << a->capture();
  EXPECT_EQ(file_text(dir_ / "DICCIO.dtc"), before);
  a->send_keys({"Enter"});
  ASSERT_TRUE(a->wait_for(kMain, kWait)) << a->capture();
  quit(*b);
  a->send_keys({"S-F1"});
  // The compaction leaves the two live entries and no free slot.
  EXPECT_TRUE(test_wait::wait_until([&] { return file_text(dir_ / "DICCIO.dtc").size() == 3 * kSlot; }, kWaitTime))
      << file_text(dir_ / "DICCIO.dtc").size() << " bytes";
  EXPECT_EQ(a->capture().find(kInUse), std::string::npos) << a->capture();
  EXPECT_EQ(list_of(*a, "perr", 1), (std::set<std::string>{"PERRO PERRU"}));
  quit(*a);
  EXPECT_EQ(live_entries(dir_ / "DICCIO.dtc"),
            (std::multiset<std::string>{"EPERRO          PERRU", "IPERRU          PERRO"}));
  expect_index_clean();
}

TEST_F(SharedDirectory, AZelbraKilledOutrightBlocksNobody) {
  const std::string pid_file = (dir_.string() + ".pid");
  auto a = zelbra(pid_file);
  auto b = zelbra();
  add(*a, "gato", "gatu");
  const pid_t pid = std::stoi(file_text(pid_file));
  std::remove(pid_file.c_str());
  // Killed in the middle of a look-up of its own, the other adding on.
  a->send_text("gat");
  a->send_keys({"Enter"});
  ::kill(pid, SIGKILL);
  for (int i = 0; i < 20; ++i) add(*b, word('B', i), "T" + word('B', i).substr(1));
  EXPECT_EQ(list_of(*b, "gat", 1), (std::set<std::string>{"GATO GATU"}));
  // Its slot is free again: the survivor may even compact.
  b->send_keys({"S-F1"});
  EXPECT_TRUE(b->wait_for(kMain, kWait)) << b->capture();
  EXPECT_EQ(b->capture().find(kInUse), std::string::npos) << b->capture();
  quit(*b);
  EXPECT_EQ(live_entries(dir_ / "DICCIO.dtc").size(), 2u + 2 * 20);
  expect_index_clean();
}

// What a compaction, an import or a repair does in a shared directory:
// while the dictionary is held alone, a zelbra that starts waits in its
// open, saying so, and goes on once it is let in; with a zelbra open the
// dictionary cannot be had alone.
TEST_F(SharedDirectory, AZelbraStartingWhileTheDictionaryIsHeldAloneWaits) {
  auto first = zelbra();
  DictionaryAlone alone;
  EXPECT_EQ(sharing_alone_take(dir_.string(), &alone), SharingResult::kInUse);
  quit(*first);
  ASSERT_EQ(sharing_alone_take(dir_.string(), &alone), SharingResult::kDone);
  auto z = std::make_unique<TmuxSession>(in_dir("zelbra"));
  EXPECT_TRUE(z->wait_for("El diccionario est\u00e1 abierto en otro programa", kWait)) << z->capture();
  EXPECT_TRUE(sharing_dictionary_in_use(dir_.string()));
  sharing_alone_release(&alone);
  EXPECT_TRUE(z->wait_for(kMain, kWait)) << z->capture();
  add(*z, "gato", "gatu");
  quit(*z);
  EXPECT_FALSE(sharing_dictionary_in_use(dir_.string()));
}

// The installer writes nothing while a program of a shared directory has
// the index open, which holds a lock slot and no byte 0.
TEST_F(SharedDirectory, DescomDoesNotInstallUnderASharedOpener) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(archive_encode({"ECASA           CASA", "ICASA           CASA"}, bytes));
  std::ofstream(dir_ / "dic.cmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  IndexHandle held{};
  ASSERT_EQ(idx_create(&held, (dir_ / "DICCIO.idx").c_str(), 'S'), kIdxOk);
  EXPECT_EQ(run("descom dic.cmp </dev/null"), 3);
  EXPECT_FALSE(fs::exists(dir_ / "DICCIO.dtc"));
  ASSERT_EQ(idx_close(&held), kIdxOk);
  fs::remove(dir_ / "DICCIO.idx");
  EXPECT_EQ(run("descom dic.cmp </dev/null"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "DICCIO.dtc"));
}

// In a shared directory an import adds its pairs beside the zelbras that
// have the dictionary open, and they see them at their next look-up. A
// repair replaces the files: it needs the dictionary alone, or the zelbras
// would go on writing into files that are gone.
TEST_F(SharedDirectory, ImportGoesInBesideTheUsersAndRepairNeedsTheDictionaryAlone) {
  std::ofstream(dir_ / "pairs.tsv") << "perro\tperru\ngato\tgatu\n";
  auto a = zelbra();
  EXPECT_EQ(run("env DIC_HOME=. dicmd import --empty pairs.tsv"), 0);
  EXPECT_EQ(run("env DIC_HOME=. dicmd import pairs.tsv"), 0);  // all there already: nothing twice
  // Killed after its first batch of lines (both pairs here) went in: the
  // batch is in whole, both files are sound.
  std::ofstream(dir_ / "more.tsv") << "casa\tcasa\nllave\tllave\n";
  EXPECT_EQ(run("env DIC_HOME=. DIC_TEST_KILL_AT=copy dicmd import more.tsv"), 128 + SIGKILL);
  EXPECT_EQ(run("env DIC_HOME=. dicmd check"), 0);
  EXPECT_EQ(run("env DIC_HOME=. dicmd look --exact casa"), 0);
  EXPECT_EQ(run("env DIC_HOME=. dicmd look --exact llave"), 0);
  a->send_text("perr");
  a->send_keys({"Enter"});
  ASSERT_TRUE(a->wait_for("Entraes que principien", kWait)) << a->capture();
  EXPECT_NE(a->row(11).find("\u2502PERRO"), std::string::npos) << a->capture();
  EXPECT_NE(a->row(12).find("\u2502 "), std::string::npos) << a->capture();  // PERRO once
  a->send_keys({"Escape"});
  ASSERT_TRUE(a->wait_for("Escriba una pallabra", kWait)) << a->capture();
  const auto before_data = file_text(dir_ / "DICCIO.dtc");
  EXPECT_EQ(run("env DIC_HOME=. dicmd repair"), 3);
  EXPECT_EQ(file_text(dir_ / "DICCIO.dtc"), before_data);
  quit(*a);
  EXPECT_EQ(run("env DIC_HOME=. dicmd repair"), 0);
  EXPECT_EQ(run("env DIC_HOME=. dicmd check"), 0);
}

// The choice changes only while nobody has the dictionary open, and the
// launcher does not wait for the zelbras of a shared directory.
TEST_F(SharedDirectory, TheChoiceIsRefusedWhileTheDictionaryIsOpen) {
  const fs::path choice = dir_ / "DICCIO.shr";
  auto a = zelbra();
  EXPECT_EQ(run("crovin </dev/null"), 0);
  EXPECT_EQ(run("env DIC_HOME=. dicmd share off"), 3);
  EXPECT_TRUE(fs::exists(choice));
  quit(*a);
  EXPECT_EQ(run("env DIC_HOME=. dicmd share off"), 0);
  EXPECT_FALSE(fs::exists(choice));
  auto alone = zelbra();
  EXPECT_EQ(run("env DIC_HOME=. dicmd share on"), 3);
  EXPECT_FALSE(fs::exists(choice));
  quit(*alone);
  EXPECT_EQ(run("env DIC_HOME=. dicmd share on"), 0);
  EXPECT_EQ(run("env DIC_HOME=. dicmd share on"), 0);
  EXPECT_TRUE(fs::exists(choice));
  EXPECT_EQ(run("env DIC_HOME=. dicmd share sideways"), 2);
}

}  // namespace
