// The reading commands beside a program that holds the dictionary
// exclusively and keeps writing to it, as the dictionary program does: node
// by node, splits included. Every answer is one the files held at some
// moment (the entries there before all present, every entry a real one, in
// index order) or exit 3; never damage, never a hang, never a changed file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "dictionary/dictionary_table.h"
#include "dicmd_fixture.h"
#include "tables/tables.h"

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

}  // namespace
