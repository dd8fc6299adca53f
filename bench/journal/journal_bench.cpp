// Changes made whole, against SQLite doing the same with synchronous=FULL
// (every commit synced), in the same run and the same directory:
//   add     one pair added as zelbra adds it: both directions in one change
//           (exclusive table) / one transaction of two inserts
//   import  2,000 new pairs as an import into a shared directory adds them:
//           each line looked up and its two entries appended, 256 lines to a
//           change under the table lock / the same lines, 256 to a
//           transaction, each looked up by a select first
// Both sides start from the same 20,000 entries.  The directory is
// $DIC_BENCH_DIR, else the system's temporary directory: the syncs cost
// what its file system makes them cost.
// Ours count the file layer's system calls a run ("calls").
// After the runs: "ratio add <ours/sqlite>" and "ratio import <ours/sqlite>",
// then a figure, not a ratio: the share of `dicmd look casa` calls that end
// with exit 3 (busy) while three zelbras add pairs in the same shared
// directory, "look-busy <exit-3 calls> <calls> <percent>" (DIC_BENCH_BIN
// names the build whose dicmd reads, to compare).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dictionary/dictionary_table.h"
#include "dictionary/table_sharing.h"
#include "platform/files.h"
#include "tables/table_change.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStartPairs = 10000;
constexpr int kImportPairs = 2000;
constexpr int kLinesPerChange = 256;

fs::path g_dir;
TableDesc g_table;
FieldDesc g_field;
int g_serial = 0;  // makes every added word new

std::string word(const char* prefix, int n) {
  std::string w = prefix;
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 5; ++i) {
    w += letters[n % 26];
    n /= 26;
  }
  return w;
}

std::string value(char direction, const std::string& head, const std::string& translation) {
  std::string h = head;
  h.resize(15, ' ');
  return std::string(1, direction) + h + translation;
}

struct Counted {
  Byte bytes[256];
  explicit Counted(const std::string& s) {
    bytes[0] = static_cast<Byte>(s.size());
    std::memcpy(bytes + 1, s.data(), s.size());
  }
};

void open_table() {
  dictionary_table_declare(&g_table, &g_field, kEntryIndexed);
  table_list = &g_table;
  field_list = &g_field;
  table_use(&g_table, string_from_text(kDictionaryName));
}

// The table and the database, each with the same starting entries.
void prepare() {
  g_dir = (std::getenv("DIC_BENCH_DIR") != nullptr ? fs::path(std::getenv("DIC_BENCH_DIR")) : fs::temp_directory_path()) /
          ("dic-journal-bench-" + std::to_string(::getpid()));
  fs::remove_all(g_dir);
  fs::create_directories(g_dir);
  fs::current_path(g_dir);
  open_table();
  std::vector<Counted> start;
  for (int i = 0; i < kStartPairs; ++i) {
    start.emplace_back(value('E', word("PA", i), word("PB", i)));
    start.emplace_back(value('I', word("PB", i), word("PA", i)));
  }
  std::vector<ConstCountedString> texts;
  for (const Counted& c : start) texts.push_back(c.bytes);
  record_append_texts(&g_table, texts.data(), texts.size());
  table_close(&g_table);
  open_table();

  sqlite3* db = nullptr;
  sqlite3_open("bench.sqlite", &db);
  sqlite3_exec(db, "CREATE TABLE dic(v TEXT); CREATE INDEX dic_v ON dic(v); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO dic(v) VALUES(?)", -1, &insert, nullptr);
  for (int i = 0; i < kStartPairs; ++i)
    for (const std::string& v : {value('E', word("PA", i), word("PB", i)), value('I', word("PB", i), word("PA", i))}) {
      sqlite3_bind_text(insert, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

sqlite3* sqlite_full() {
  sqlite3* db = nullptr;
  sqlite3_open("bench.sqlite", &db);
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  return db;
}

void BM_add_ours(benchmark::State& state) {
  const std::uint64_t calls = file_system_calls();
  for (auto _ : state) {
    const int n = ++g_serial;
    const Counted a(value('E', word("QA", n), word("QB", n))), b(value('I', word("QB", n), word("QA", n)));
    table_change_begin(&g_table);
    record_append(&g_table, {a.bytes});
    record_append(&g_table, {b.bytes});
    if (!table_change_commit(&g_table).ok()) {
      state.SkipWithError("the change failed");
      break;
    }
  }
  // File and lock system calls of the file layer, a figure the machine's
  // load does not move.
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(file_system_calls() - calls), benchmark::Counter::kAvgIterations);
}

void BM_add_sqlite(benchmark::State& state) {
  sqlite3* db = sqlite_full();
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO dic(v) VALUES(?)", -1, &insert, nullptr);
  for (auto _ : state) {
    const int n = ++g_serial;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const std::string& v : {value('E', word("QA", n), word("QB", n)), value('I', word("QB", n), word("QA", n))}) {
      sqlite3_bind_text(insert, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

void BM_import_ours(benchmark::State& state) {
  const std::uint64_t calls = file_system_calls();
  for (auto _ : state) {
    const int first = g_serial + 1;
    g_serial += kImportPairs;
    for (int line = 0; line < kImportPairs; line += kLinesPerChange) {
      table_lock(&g_table);
      table_change_begin(&g_table);
      for (int i = line; i < line + kLinesPerChange && i < kImportPairs; ++i) {
        const int n = first + i;
        for (const Counted& c : {Counted(value('E', word("QA", n), word("QB", n))),
                                 Counted(value('I', word("QB", n), word("QA", n)))}) {
          record_locate_string(&g_field, c.bytes, locate_eq);
          if (table_status == 1) record_append(&g_table, {c.bytes});
        }
      }
      const bool ok = table_change_commit(&g_table).ok();
      table_unlock(&g_table);
      if (!ok) {
        state.SkipWithError("the change failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kImportPairs);
  state.counters["calls"] =
      benchmark::Counter(static_cast<double>(file_system_calls() - calls), benchmark::Counter::kAvgIterations);
}

void BM_import_sqlite(benchmark::State& state) {
  sqlite3* db = sqlite_full();
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO dic(v) VALUES(?)", -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "SELECT 1 FROM dic WHERE v = ?", -1, &select, nullptr);
  for (auto _ : state) {
    const int first = g_serial + 1;
    g_serial += kImportPairs;
    for (int line = 0; line < kImportPairs; line += kLinesPerChange) {
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      for (int i = line; i < line + kLinesPerChange && i < kImportPairs; ++i) {
        const int n = first + i;
        for (const std::string& v :
             {value('E', word("QA", n), word("QB", n)), value('I', word("QB", n), word("QA", n))}) {
          sqlite3_bind_text(select, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          const bool there = sqlite3_step(select) == SQLITE_ROW;
          sqlite3_reset(select);
          if (there) continue;
          sqlite3_bind_text(insert, 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          sqlite3_step(insert);
          sqlite3_reset(insert);
        }
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
  }
  sqlite3_finalize(select);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kImportPairs);
}

BENCHMARK(BM_add_ours)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(5);
BENCHMARK(BM_add_sqlite)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(5);
BENCHMARK(BM_import_ours)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_import_sqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

// Keeps the best repetition of each benchmark for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) {
        const std::string name = r.benchmark_name().substr(0, r.benchmark_name().find('/'));
        auto it = seconds_.find(name);
        if (it == seconds_.end() || r.GetAdjustedRealTime() < it->second) seconds_[name] = r.GetAdjustedRealTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* op : {"add", "import"}) {
      auto ours = seconds_.find(std::string("BM_") + op + "_ours");
      auto theirs = seconds_.find(std::string("BM_") + op + "_sqlite");
      if (ours == seconds_.end() || theirs == seconds_.end()) continue;
      std::printf("ratio %s %.3f\n", op, ours->second / theirs->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

// Three programs adding pairs to a shared copy of the dictionary as zelbra
// adds them (each pair under the table lock, through the journal), and
// dicmd look run over and over beside them until they end.
void look_beside_adders() {
  const fs::path dir = g_dir / "shared";
  fs::create_directories(dir);
  for (const char* name : {"DICCIO.dtc", "DICCIO.idx"}) fs::copy_file(g_dir / name, dir / name);
  // DIC_BENCH_BIN: the programs of another build, to compare a reader.
  const std::string bin = std::getenv("DIC_BENCH_BIN") != nullptr ? std::getenv("DIC_BENCH_BIN") : DIC_BIN_DIR;
  const std::string env = "cd '" + dir.string() + "' && DIC_HOME='" + dir.string() + "' '" + bin + "/dicmd'";
  if (std::system((env + " share on >/dev/null").c_str()) != 0) return;
  std::vector<pid_t> adders;
  for (int z = 0; z < 3; ++z) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      fs::current_path(dir);
      TableDesc table;
      FieldDesc field;
      dictionary_table_declare(&table, &field, kEntryIndexed);
      table_list = &table;
      field_list = &field;
      table_use_as_chosen(&table, string_from_text("DICCIO"));
      for (int i = 0; i < 400; ++i) {
        const int n = 2000000 + z * 10000 + i;
        const Counted a(value('E', word("QC", n), word("QD", n))), b(value('I', word("QD", n), word("QC", n)));
        table_lock(&table);
        table_change_begin(&table);
        record_append(&table, {a.bytes});
        record_append(&table, {b.bytes});
        const bool ok = table_change_commit(&table).ok();
        table_unlock(&table);
        if (!ok) ::_exit(1);
      }
      table_close(&table);
      ::_exit(0);
    }
    if (pid > 0) adders.push_back(pid);
  }
  int calls = 0, busy = 0, running = static_cast<int>(adders.size());
  while (running > 0) {
    const int status = std::system((env + " look casa >/dev/null 2>&1").c_str());
    ++calls;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) ++busy;
    for (pid_t& pid : adders)
      if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = 0;
        --running;
      }
  }
  std::printf("look-busy %d %d %.1f%%\n", busy, calls, calls > 0 ? 100.0 * busy / calls : 0.0);
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  prepare();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  table_close(&g_table);
  look_beside_adders();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(g_dir);
  return 0;
}
