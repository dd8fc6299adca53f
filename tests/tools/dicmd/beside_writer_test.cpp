// The reading commands beside a program that holds the dictionary
// exclusively and keeps writing to it, as the dictionary program does: node
// by node, splits included. Every answer is one the files held at some
// moment (the entries there before all present, every entry a real one, in
// index order) or exit 3; never damage, never a hang, never a changed file.
// And a reader that needs the writers' lock of such a dictionary waits for
// it as long as its --wait says.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "dictionary/dictionary_table.h"
#include "dicmd_fixture.h"
#include "tables/tables.h"
#include "tests/support/lock_waiters.h"
#include "tests/support/wait_until.h"

using namespace dicmd_test;

namespace {

std::string new_word(int i) { return "NUEVA" + std::to_string(i); }

// Appends the new entries one by one to the dictionary in dir, held open
// the whole time, pausing after every forty as a user between two words
// does: it says 'p' on tell_fd and goes on when it reads a byte from go_fd.
// At the end it says 'd' and waits to be killed.
[[noreturn]] void keep_writing(const std::filesystem::path& dir, int count, int tell_fd, int go_fd) {
  static TableDesc table;
  static FieldDesc field;
  std::filesystem::current_path(dir);
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table_list = &table;
  field_list = &field;
  table_use(&table, string_from_text(kDictionaryName));
  (void)!write(tell_fd, "r", 1);
  for (int i = 0; i < count; ++i) {
    const std::string v = entry('E', new_word(i), "TORNA");
    Byte counted[1 + kEntryWidth];
    counted[0] = static_cast<Byte>(v.size());
    std::memcpy(counted + 1, v.data(), v.size());
    record_append(&table, {ConstCountedString(counted)});
    if (i % 40 == 39) {
      char go = 0;
      if (write(tell_fd, "p", 1) != 1 || read(go_fd, &go, 1) != 1) _exit(1);
    }
  }
  (void)!write(tell_fd, "d", 1);
  for (;;) pause();
}

TEST(BesideAWriter, ReadingCommandsGiveWholeAnswersOrSayBusy) {
  ScratchDir home;
  std::vector<std::string> old_values;
  for (int i = 0; i < 600; ++i) old_values.push_back(entry('E', "PALABRA" + std::to_string(i), "TORNA"));
  write_dictionary(home.path(), old_values);
  std::set<std::string> possible;
  for (int i = 0; i < 600; ++i) possible.insert("spa-ast\tPALABRA" + std::to_string(i) + "\tTORNA");
  constexpr int kNew = 2000;
  for (int i = 0; i < kNew; ++i) possible.insert("spa-ast\t" + new_word(i) + "\tTORNA");

  int tell[2], go[2];
  ASSERT_EQ(pipe(tell), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  if (writer == 0) keep_writing(home.path(), kNew, tell[1], go[0]);
  // However the test ends, the writer does not outlive it.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{writer};
  char c = 0;
  ASSERT_EQ(read(tell[0], &c, 1), 1);

  int answers = 0, busy = 0, pauses = 0;
  bool done = false;
  while (!done) {
    // Has the writer paused between two words, or ended? Then the export of
    // this round runs while it changes nothing, and must answer.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(tell[0], &set);
    timeval now{0, 0};
    bool quiet = false;
    if (select(tell[0] + 1, &set, nullptr, nullptr, &now) == 1) {
      ASSERT_EQ(read(tell[0], &c, 1), 1);
      quiet = true;
      if (c == 'd') done = true;  // the last round
    }
    const Outcome r = dicmd(home.path(), {"export"});
    if (quiet && !done) {
      ++pauses;
      ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    ASSERT_TRUE(r.status == 0 || r.status == 3) << r.status << " " << r.err;
    if (quiet) {
      EXPECT_EQ(r.status, 0) << "an export while the writer changed nothing: " << r.err;
    }
    if (r.status == 3) {
      ++busy;
      continue;
    }
    ++answers;
    std::istringstream lines(r.out);
    std::string line, previous;
    size_t old_seen = 0, seen = 0;
    while (std::getline(lines, line)) {
      ASSERT_TRUE(possible.count(line)) << line;
      ASSERT_LT(previous, line);
      previous = line;
      ++seen;
      if (line.find("PALABRA") != std::string::npos) ++old_seen;
    }
    EXPECT_EQ(old_seen, old_values.size());
    if (done) {
      EXPECT_EQ(seen, possible.size()) << "the last export, after every append";
    }
  }
  EXPECT_EQ(pauses, kNew / 40);
  EXPECT_GT(answers, pauses) << busy << " busy";
  const Outcome last = dicmd(home.path(), {"check"});
  EXPECT_EQ(last.status, 0) << last.out;
  EXPECT_NE(last.out.find(std::to_string(old_values.size() + kNew) + " entries"), std::string::npos) << last.out;
}

// What a program changing a dictionary it holds alone looks like to a
// reader: byte 0 of the data file locked (the lock every change holds), and
// the file's times moving every few milliseconds, so that no read finds it
// quiet.
class ChangingUnderTheLock {
 public:
  explicit ChangingUnderTheLock(const std::filesystem::path& data) : path_(data.string()) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    toucher_ = std::thread([this] {
      while (touching_.load()) {
        (void)::utimensat(AT_FDCWD, path_.c_str(), nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~ChangingUnderTheLock() { release(); }
  bool locked() const { return locked_; }
  // The change is over: the times stay, the lock goes.
  void release() {
    touching_ = false;
    if (toucher_.joinable()) toucher_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool locked_ = false;
  std::atomic<bool> touching_{true};
  std::thread toucher_;
};

TEST(BesideAWriter, AReaderWaitsForTheWritersLockAsLongAsWaitSays) {
  ScratchDir home;
  write_dictionary(home.path(), {entry('E', "CASA", "HOGAR"), entry('I', "HOGAR", "CASA")});
  const std::filesystem::path data = home.path() / "DICCIO.dtc";
  // A writer that keeps the lock longer than the reader waits: exit 3,
  // naming the lock and the wait.
  struct GiveUpCase {
    std::vector<std::string> args;
    std::vector<std::string> said;
  };
  for (const GiveUpCase& c : std::vector<GiveUpCase>{
           {{"look", "CASA"}, {"byte 0 of DICCIO.dtc", "--wait SECONDS waits for it"}},
           {{"look", "--wait", "1", "CASA"},
            {"waiting up to 1 second for it", "byte 0 of DICCIO.dtc", "for the 1 second of --wait"}},
       }) {
    SCOPED_TRACE(c.args[1]);
    ChangingUnderTheLock writer(data);
    ASSERT_TRUE(writer.locked());
    const Outcome r = dicmd(home.path(), c.args);
    EXPECT_EQ(r.status, 3) << r.err;
    for (const std::string& words : c.said) EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
  }
  // A writer that ends its change while the reader waits: each reading
  // command answers from the files under the lock.
  struct AnswerCase {
    std::vector<std::string> args;
    std::string out;
  };
  for (const AnswerCase& c : std::vector<AnswerCase>{
           {{"look", "--wait", "600", "CASA"}, "CASA\tHOGAR\n"},
           {{"export", "--wait", "600"}, "spa-ast\tCASA\tHOGAR\nast-spa\tHOGAR\tCASA\n"},
           {{"check", "--wait", "600"}, "DICCIO: sound: 2 entries"},
       }) {
    SCOPED_TRACE(c.args[0]);
    ChangingUnderTheLock writer(data);
    ASSERT_TRUE(writer.locked());
    DicmdRun reader(home.path(), c.args);
    ASSERT_TRUE(test_wait::wait_until([&] { return test_wait::lock_waited_for(data.string()); }))
        << "the reader never waited for the lock: " << reader.err_so_far();
    writer.release();
    const Outcome r = reader.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
  }
}

}  // namespace
