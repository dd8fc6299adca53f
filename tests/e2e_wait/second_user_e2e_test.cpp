// A second program on a dictionary directory that another program has open:
// zelbra, the launcher crovin and the installer descom, each in a tmux
// terminal of its own, say so while they wait; Esc leaves them with a
// non-zero exit code and nothing written, and a dictionary that comes free
// lets them go on. Without a terminal to wait at they leave at once with a
// message on standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "isam/isam.h"
#include "tests/support/tmux_session.h"
#include "tests/support/zelbra_words.h"
#include "tools/archive/dic_archive.h"

namespace fs = std::filesystem;

namespace {

// Bounded waits, generous for a loaded machine and the sanitizer build.
constexpr int kWait = 20000;

constexpr char kZelbraMain[] = "Castell\u00e1n-Astur";
constexpr char kZelbraWaiting[] = "El diccionario est\u00e1 abierto en otro programa. Esperando...  Esc-Salir";
constexpr char kCrovinWaiting[] = "el diccionario est\u00e1 abierto en otro pro-";
constexpr char kDescomWaiting[] = "Diccionario en uso. Esperando...  Esc-Salir";
constexpr int kZelbraLeft = 1;
constexpr int kCrovinLeft = 1;
constexpr int kDescomLeft = 3;

std::string file_text(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Another program's exclusive opening of an index file, as the table layer
// makes it: byte 0 is held until release.
class HeldIndex {
 public:
  explicit HeldIndex(const fs::path& path) { EXPECT_EQ(idx_create(&handle_, path.c_str(), 'E'), kIdxOk) << path; }
  ~HeldIndex() { release(); }
  HeldIndex(const HeldIndex&) = delete;
  HeldIndex& operator=(const HeldIndex&) = delete;
  void release() {
    if (handle_.state == 'O') {
      EXPECT_EQ(idx_close(&handle_), kIdxOk);
    }
  }

 private:
  IndexHandle handle_{};
};

class SecondUser : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("dic-e2e-wait-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // A program of the build started in the test directory, the program
  // directory on PATH (where zelbra finds DIC.PAN).
  std::string in_dir(const std::string& command) const {
    return "cd '" + dir_.string() + "' && PATH='" + DIC_BIN_DIR + "':\"$PATH\" exec " + command;
  }

  std::unique_ptr<TmuxSession> start(const std::string& command, const std::string& shown) const {
    auto session = std::make_unique<TmuxSession>(in_dir(command));
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->wait_for(shown, kWait)) << session->capture();
    return session;
  }

  // A first zelbra with the dictionary open, holding one pair of entries.
  std::unique_ptr<TmuxSession> first_zelbra_with_gato() const {
    auto first = start("zelbra", kZelbraMain);
    EXPECT_TRUE(zelbra_add(*first, "gato", "gatu", kZelbraCastilianColumn, kWait)) << first->capture();
    return first;
  }

  // Every file below the test directory, hidden ones included, with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      all[fs::relative(entry.path(), dir_).string()] = entry.is_regular_file() ? file_text(entry.path()) : "<dir>";
    return all;
  }

  // A small archive for descom.
  std::string archive() const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(archive_encode({"ECASA           CASA", "EPERRO          PERRU", "ICASA           CASA",
                                "IPERRU          PERRO"},
                               bytes));
    const fs::path path = dir_ / "dic.cmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path dir_;
};

class SecondUserInTerminal : public SecondUser {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    SecondUser::SetUp();
  }
};

TEST_F(SecondUserInTerminal, ZelbraSaysItWaitsAndEscLeavesWithNothingWritten) {
  auto first = first_zelbra_with_gato();
  const auto before = files();
  auto second = start("zelbra", kZelbraWaiting);
  EXPECT_NE(second->row(25).find(kZelbraWaiting), std::string::npos) << second->capture();
  EXPECT_EQ(second->wait_exit(300), -1) << "the second zelbra stopped waiting";
  second->send_keys({"Escape"});
  EXPECT_EQ(second->wait_exit(kWait), kZelbraLeft) << second->capture();
  EXPECT_EQ(files(), before);
  // The first one has lost nothing either.
  first->send_text("gat");
  first->send_keys({"Enter"});
  EXPECT_TRUE(first->wait_for("Entraes que principien", kWait)) << first->capture();
  first->send_keys({"Escape"});
  EXPECT_TRUE(first->wait_for("Escriba una pallabra", kWait)) << first->capture();
  first->send_keys({"Escape"});
  EXPECT_EQ(first->wait_exit(kWait), 0) << first->capture();
}

TEST_F(SecondUserInTerminal, ZelbraGoesOnWhenTheFirstQuits) {
  auto first = first_zelbra_with_gato();
  auto second = start("zelbra", kZelbraWaiting);
  second->send_keys({"x", "Up"});  // other keys do not end the wait
  first->send_keys({"Escape"});
  EXPECT_EQ(first->wait_exit(kWait), 0) << first->capture();
  ASSERT_TRUE(second->wait_for(kZelbraMain, kWait)) << second->capture();
  EXPECT_TRUE(second->wait_for("Escriba una pallabra", kWait)) << second->capture();
  EXPECT_EQ(second->capture().find("abierto en otro programa"), std::string::npos) << second->capture();
  second->send_text("gat");
  second->send_keys({"Enter"});
  EXPECT_TRUE(second->wait_for("Entraes que principien", kWait)) << second->capture();
  EXPECT_NE(second->row(11).find("\u2502GATO"), std::string::npos) << second->capture();
  second->send_keys({"Escape"});
  EXPECT_TRUE(second->wait_for("Escriba una pallabra", kWait)) << second->capture();
  second->send_keys({"Escape"});
  EXPECT_EQ(second->wait_exit(kWait), 0) << second->capture();
}

// The first user compacts while the second waits: the compaction puts new
// files in place of the ones the second is waiting for, and a word the
// second adds afterwards must land in the dictionary, not in a file that
// is no longer under its name.
TEST_F(SecondUserInTerminal, ZelbraWaitingThroughACompactionKeepsTheWordsItAdds) {
  auto first = first_zelbra_with_gato();
  auto second = start("zelbra", kZelbraWaiting);
  first->send_keys({"S-F1"});
  first->send_text("gat");
  first->send_keys({"Enter"});
  ASSERT_TRUE(first->wait_for("Entraes que principien", kWait)) << first->capture();
  // The first still has the dictionary: the second is still waiting.
  EXPECT_NE(second->row(25).find(kZelbraWaiting), std::string::npos) << second->capture();
  first->send_keys({"Escape"});
  EXPECT_TRUE(first->wait_for("Escriba una pallabra", kWait)) << first->capture();
  first->send_keys({"Escape"});
  EXPECT_EQ(first->wait_exit(kWait), 0) << first->capture();

  ASSERT_TRUE(second->wait_for("Escriba una pallabra", kWait)) << second->capture();
  EXPECT_TRUE(zelbra_add(*second, "perro", "perru", kZelbraCastilianColumn, kWait)) << second->capture();
  second->send_keys({"Escape"});
  EXPECT_EQ(second->wait_exit(kWait), 0) << second->capture();

  auto third = start("zelbra", kZelbraMain);
  ASSERT_TRUE(third->wait_for("Escriba una pallabra", kWait)) << third->capture();
  third->send_text("perr");
  third->send_keys({"Enter"});
  ASSERT_TRUE(third->wait_for("Entraes que principien", kWait)) << third->capture();
  EXPECT_NE(third->row(11).find("\u2502PERRO"), std::string::npos) << third->capture();
  third->send_keys({"Escape"});
  EXPECT_TRUE(third->wait_for("Escriba una pallabra", kWait)) << third->capture();
  third->send_keys({"Escape"});
  EXPECT_EQ(third->wait_exit(kWait), 0) << third->capture();
}

TEST_F(SecondUserInTerminal, CrovinWaitsInItsBoxThenLeavesOnEscOrGoesOn) {
  auto first = first_zelbra_with_gato();
  const auto before = files();
  {
    auto crovin = start("crovin", kCrovinWaiting);
    EXPECT_NE(crovin->capture().find("Pulse Esc para salir"), std::string::npos) << crovin->capture();
    crovin->send_keys({"Escape"});
    EXPECT_EQ(crovin->wait_exit(kWait), kCrovinLeft) << crovin->capture();
    EXPECT_EQ(files(), before);
  }
  auto crovin = start("crovin", kCrovinWaiting);
  crovin->send_keys({"Enter"});
  first->send_keys({"Escape"});
  EXPECT_EQ(first->wait_exit(kWait), 0) << first->capture();
  EXPECT_EQ(crovin->wait_exit(kWait), 0) << crovin->capture();
}

TEST_F(SecondUserInTerminal, DescomWaitsForAnotherInstallerThenLeavesOnEscOrInstalls) {
  archive();
  fs::create_directory(dir_ / ".descom-install");
  HeldIndex other_installer(dir_ / ".descom-install" / "DICCIO.idx");
  // Standard error goes to a file beside the directory: what a program
  // writes just before it ends may be gone from a dead pane.
  const fs::path err = dir_.string() + ".err";
  const std::string descom = "descom dic.cmp 2>'" + err.string() + "'";
  const auto before = files();
  {
    auto waiting = start(descom, kDescomWaiting);
    waiting->send_keys({"Escape"});
    EXPECT_EQ(waiting->wait_exit(kWait), kDescomLeft) << waiting->capture();
    EXPECT_EQ(file_text(err), "descom: el diccionario est\u00e1 abierto en otro programa; no se instala nada\n");
    EXPECT_EQ(files(), before);
  }
  auto waiting = start(descom, kDescomWaiting);
  other_installer.release();
  EXPECT_EQ(waiting->wait_exit(kWait), 0) << waiting->capture() << file_text(err);
  fs::remove(err);
  EXPECT_TRUE(fs::exists(dir_ / "DICCIO.dtc"));
  EXPECT_TRUE(fs::exists(dir_ / "DICCIO.idx"));
  EXPECT_FALSE(fs::exists(dir_ / ".descom-install"));
}

// Without a keyboard (standard input at its end) nobody can wait: the
// program says why on standard error and leaves with its code at once.
TEST_F(SecondUser, WithoutAKeyboardTheyLeaveAtOnceSayingWhy) {
  const std::string cmp = archive();
  struct Case {
    const char* command;
    const char* lock;  // the index another program holds
    int exit_code;
  } cases[] = {
      {"crovin", "DICCIO.idx", kCrovinLeft},
      {"descom dic.cmp", "DICCIO.idx", kDescomLeft},
      {"descom dic.cmp", ".descom-install/DICCIO.idx", kDescomLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with " + c.lock + " held");
    fs::create_directories((dir_ / c.lock).parent_path());
    HeldIndex held(dir_ / c.lock);
    const auto before = files();
    const fs::path err = dir_.parent_path() / (dir_.filename().string() + ".err");
    // crovin's console is headless, reading keys from standard input.
    const std::string command = "export DIC_CONSOLE=headless DIC_HEADLESS_INPUT=stdin DIC_HEADLESS_SNAPSHOTS='" +
                                err.string() + ".screen'; (" +
                                in_dir(c.command) + ") </dev/null >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    EXPECT_NE(file_text(err).find("el diccionario est\u00e1 abierto en otro programa"), std::string::npos)
        << file_text(err);
    EXPECT_EQ(files(), before);
    held.release();
    fs::remove(err);
    fs::remove(err.string() + ".screen");
    fs::remove_all(dir_ / c.lock);
  }
}

}  // namespace
