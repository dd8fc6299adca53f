// Four programs appending and deleting their own values in one shared
// table, one of them killed part way: the kill takes its locks with it, so
// the others go on to the end, and afterwards every append that returned
// and was not deleted is there once, in the data file and in the index,
// and nothing else is, apart from the one operation the killed program had
// in flight (done or not, logged or not).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/console.h"
#include "platform/headless.h"
#include "table_fixture.h"
#include "tests/support/wait_until.h"

namespace {

constexpr int kPrograms = 4;
constexpr int kOperations = 2000;
constexpr int kKilled = 2;            // the program that is killed
constexpr int kKillAfter = kOperations / 3;

std::string log_name(int who) { return "log" + std::to_string(who); }

// One program: appends its values "<who>-<i>" and deletes every third one
// again soon after, writing a line to its log once each call has returned
// ("+ value n" / "- value").
void run_program(int who) {
  console_use_headless();
  Schema schema;
  TableDesc* t = schema.table({{'L', 12, 'S'}}, true);
  table_use(t, Text("T"));
  const int log = ::open(log_name(who).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::map<int, std::int32_t> kept;  // value number -> record
  for (int i = 0; i < kOperations; ++i) {
    const std::string value = std::to_string(who) + "-" + std::to_string(i);
    record_append(t, {Text(value)});
    kept[i] = t->current_record;
    std::string line = "+ " + value + " " + std::to_string(t->current_record) + "\n";
    if (::write(log, line.data(), line.size()) < 0) ::_exit(90);
    if (i % 3 == 2) {
      const int gone = i - 1;
      record_delete(t, kept[gone]);
      line = "- " + std::to_string(who) + "-" + std::to_string(gone) + "\n";
      if (::write(log, line.data(), line.size()) < 0) ::_exit(90);
    }
  }
  ::close(log);
  reset_table_layer();
  ::_exit(0);
}

int lines_in(const std::string& name) {
  std::ifstream in(name);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

TEST(SharedTable, ProgramsAppendingAndDeletingSurviveOneOfThemKilled) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 12, 'S'}});
    table_use(t, Text("T"));
  }
  std::vector<pid_t> pids;
  for (int who = 0; who < kPrograms; ++who) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) run_program(who);
    pids.push_back(pid);
  }
  // The kill lands wherever the program is: often inside the table lock
  // or the header lock.
  const bool reached = test_wait::wait_until([] { return lines_in(log_name(kKilled)) >= kKillAfter; },
                                             test_wait::kPatience, std::chrono::milliseconds(1));
  if (!reached) {
    for (pid_t pid : pids) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  ASSERT_TRUE(reached) << "program " << kKilled << " logged " << lines_in(log_name(kKilled)) << " lines";
  ::kill(pids[kKilled], SIGKILL);
  for (int who = 0; who < kPrograms; ++who) {
    int status = 0;
    ::waitpid(pids[who], &status, 0);
    if (who == kKilled) {
      EXPECT_TRUE(WIFSIGNALED(status));
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "program " << who;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "program " << who;
  }

  // What each log says should be there.
  std::set<std::string> expected;
  std::string in_flight;  // the killed program's next value, or "" for a delete
  for (int who = 0; who < kPrograms; ++who) {
    std::ifstream in(log_name(who));
    int appended = 0;
    bool last_was_append = false;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string op, value;
      words >> op >> value;
      if (op == "+") {
        expected.insert(value);
        ++appended;
        last_was_append = true;
      } else {
        expected.erase(value);
        last_was_append = false;
      }
    }
    if (who == kKilled) {
      // After the append of a third value its delete is due, else the next append.
      const bool delete_due = last_was_append && (appended - 1) % 3 == 2;
      in_flight = delete_due ? std::to_string(who) + "-" + std::to_string(appended - 2)
                             : std::to_string(who) + "-" + std::to_string(appended);
    } else {
      EXPECT_EQ(appended, kOperations) << "program " << who;
    }
  }

  Schema schema;
  TableDesc* t = schema.table({{'L', 12, 'S'}});
  table_use(t, Text("T"));
  FieldDesc* f = schema.field(t, 0);
  std::multiset<std::string> in_data;
  for (const std::string& v : records_in_order(f))
    if (v != "-") in_data.insert(v);
  std::multiset<std::string> in_index;
  for (std::int32_t n : walk_index(f)) {
    record_goto(t, n);
    in_index.insert(str(field_get_string(f)));
  }
  for (const std::string& v : expected) {
    // A delete in flight may have been done before its log line.
    if (v == in_flight) {
      EXPECT_LE(in_index.count(v), 1u) << v;
      EXPECT_LE(in_data.count(v), 1u) << v;
      continue;
    }
    EXPECT_EQ(in_index.count(v), 1u) << v << " missing from the index";
    EXPECT_EQ(in_data.count(v), 1u) << v << " missing from the data file";
  }
  for (const std::string& v : in_index) {
    if (expected.count(v) == 0) {
      EXPECT_EQ(v, in_flight) << "in the index and in no log";
    }
  }
  for (const std::string& v : in_data) {
    if (expected.count(v) == 0) {
      EXPECT_EQ(v, in_flight) << "in the data file and in no log";
    }
  }
  table_close(t);
  expect_index_clean("T.idx");
}

}  // namespace
