// The table layer against SQLite in the same run, on dictionary-shaped
// data: 10^5 entries of 17 to 36 characters (direction letter, headword
// padded to 15, translation).
//
//   append        10^5 record_append on a fresh table (one indexed text
//                 field of width 36) / 10^5 INSERTs into a table with an
//                 indexed TEXT column, each its own transaction, no fsync
//                 (synchronous=OFF): each operation complete on its own, as
//                 an append is.
//   append_batch  the same INSERTs in one transaction (SQLite's best case).
//   page          one page of the list: record_locate_string(locate_ge)
//                 and ten steps of record_goto(index_next_record) with
//                 field_get_string / SELECT v FROM t WHERE v >= ? ORDER BY v
//                 LIMIT 10, reading each row's text; SQLite with each page
//                 its own transaction and with every page in one, ours with
//                 the node cache at its default size and at ten buffers;
//                 the best of three repetitions counts.
//   reuse         (ours only) record_delete of a record of the full table,
//                 then record_append, which takes the freed slot back from
//                 the free-record chain.
//
// After the runs, one line per operation:
//   ratio <operation> <N> <ours/sqlite-autocommit> <ours/sqlite-transaction>
// of the real times (below 1: ours is faster), N the entries of the table;
// "page/cache10" is the page with the node cache at ten buffers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "isam/isam.h"
#include "tables/tables.h"

namespace {

constexpr int kEntries = 100000;

std::vector<std::string> make_entries() {
  std::mt19937 random(12345);
  std::vector<std::string> out;
  out.reserve(kEntries);
  auto word = [&](int min, int max) {
    int n = std::uniform_int_distribution<int>(min, max)(random);
    std::string w;
    for (int i = 0; i < n; ++i) w += static_cast<char>('A' + std::uniform_int_distribution<int>(0, 25)(random));
    return w;
  };
  for (int i = 0; i < kEntries; ++i) {
    std::string head = word(2, 15);
    head.resize(15, ' ');
    out.push_back(std::string(i % 2 ? "I" : "E") + head + word(1, 20));
  }
  return out;
}

const std::vector<std::string>& entries() {
  static const std::vector<std::string> e = make_entries();
  return e;
}

// Search keys of a page: a direction letter and the start of a word.
const std::vector<std::string>& page_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (int i = 0; i < 1000; ++i) k.push_back(entries()[(i * 7919) % kEntries].substr(0, 3));
    return k;
  }();
  return keys;
}

CountedString counted(const std::string& s, Byte* buffer) {
  buffer[0] = static_cast<Byte>(s.size());
  std::memcpy(buffer + 1, s.data(), s.size());
  return buffer;
}

std::filesystem::path work_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("dic-bench-tables-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The dictionary table declaration.
FieldDesc entry_field{nullptr, 'L', 36, 'S', 0, nullptr, 0};
TableDesc dictionary{};

void open_dictionary(bool fresh) {
  table_close(&dictionary);
  dictionary = TableDesc{};
  entry_field.table = &dictionary;
  table_list = &dictionary;
  field_list = &entry_field;
  if (fresh) {
    std::filesystem::remove(work_dir() / "BENCH.dtc");
    std::filesystem::remove(work_dir() / "BENCH.idx");
  }
  Byte name[256];
  table_use(&dictionary, counted((work_dir() / "BENCH").string(), name));
}

void fill_dictionary() {
  Byte value[256];
  for (const std::string& e : entries()) record_append(&dictionary, {counted(e, value)});
}

sqlite3* sqlite_open(bool fresh) {
  std::string path = (work_dir() / "bench.sqlite").string();
  if (fresh) std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t(v TEXT); CREATE INDEX IF NOT EXISTS tv ON t(v)", nullptr, nullptr,
               nullptr);
  return db;
}

void sqlite_fill(sqlite3* db, bool one_transaction) {
  if (one_transaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(v) VALUES(?)", -1, &insert, nullptr);
  for (const std::string& e : entries()) {
    sqlite3_bind_text(insert, 1, e.data(), static_cast<int>(e.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (one_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_append_ours(benchmark::State& state) {
  std::uint64_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    open_dictionary(true);
    std::uint64_t before = file_system_calls();
    state.ResumeTiming();
    fill_dictionary();
    calls += file_system_calls() - before;
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["calls/op"] = static_cast<double>(calls) / (state.iterations() * kEntries);
}

void BM_append_sqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = sqlite_open(true);
    state.ResumeTiming();
    sqlite_fill(db, false);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_append_batch_ours(benchmark::State& state) { BM_append_ours(state); }

void BM_append_batch_sqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = sqlite_open(true);
    state.ResumeTiming();
    sqlite_fill(db, true);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// Argument: the node cache's size in buffers.
void BM_page_ours(benchmark::State& state) {
  if (idx_cache_set_buffers(static_cast<int>(state.range(0))) != kIdxOk) {
    state.SkipWithError("cache size refused");
    return;
  }
  open_dictionary(true);
  fill_dictionary();
  Byte key[256];
  std::size_t i = 0;
  std::size_t bytes = 0;
  std::uint64_t before = file_system_calls();
  for (auto _ : state) {
    record_locate_string(&entry_field, counted(page_keys()[i++ % page_keys().size()], key), locate_ge);
    for (int row = 0; row < 10 && table_status != kTableNone; ++row) {
      bytes += field_get_string(&entry_field)[0];
      record_goto(&dictionary, index_next_record(&entry_field));
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["calls/op"] = static_cast<double>(file_system_calls() - before) / state.iterations();
  table_close(&dictionary);
  idx_cache_set_buffers(kIdxCacheDefaultBuffers);
}

// Argument: 1 when every page is read in one transaction.
void BM_page_sqlite(benchmark::State& state) {
  sqlite3* db = sqlite_open(true);
  sqlite_fill(db, true);
  const bool one_transaction = state.range(0) != 0;
  if (one_transaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* page = nullptr;
  sqlite3_prepare_v2(db, "SELECT v FROM t WHERE v >= ? ORDER BY v LIMIT 10", -1, &page, nullptr);
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string& k = page_keys()[i++ % page_keys().size()];
    sqlite3_bind_text(page, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    while (sqlite3_step(page) == SQLITE_ROW) {
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(page, 0));
      benchmark::DoNotOptimize(sqlite3_column_text(page, 0));
    }
    sqlite3_reset(page);
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(page);
  if (one_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_reuse_ours(benchmark::State& state) {
  open_dictionary(true);
  fill_dictionary();
  Byte value[256];
  std::size_t i = 0;
  std::uint64_t before = file_system_calls();
  for (auto _ : state) {
    const std::size_t n = 1 + (i++ * 7919) % kEntries;
    record_delete(&dictionary, static_cast<double>(n));
    record_append(&dictionary, {counted(entries()[n - 1], value)});
  }
  state.counters["calls/op"] = static_cast<double>(file_system_calls() - before) / state.iterations();
}

BENCHMARK(BM_append_ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_append_sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_append_batch_ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_append_batch_sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_page_ours)
    ->Arg(kIdxCacheDefaultBuffers)
    ->Arg(kIdxCacheMinBuffers)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_page_sqlite)->Arg(0)->Arg(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reuse_ours)->Unit(benchmark::kMicrosecond);

// Keeps the real time per iteration of every run for the ratio lines: of a
// benchmark repeated (the page), the best repetition.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) {
        std::string name = r.benchmark_name();
        // Up to the argument, if any ("BM_page_ours/10/..." keeps "/10").
        std::size_t slash = name.find('/');
        if (slash != std::string::npos && slash + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[slash + 1])))
          slash = name.find('/', slash + 1);
        const std::string key = name.substr(0, slash);
        auto it = seconds_.find(key);
        if (it == seconds_.end() || r.GetAdjustedRealTime() < it->second) seconds_[key] = r.GetAdjustedRealTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    // operation, ours, SQLite in autocommit, SQLite in one transaction
    const std::string lines[][4] = {
        {"append", "BM_append_ours", "BM_append_sqlite", "BM_append_batch_sqlite"},
        {"page", "BM_page_ours/" + std::to_string(kIdxCacheDefaultBuffers), "BM_page_sqlite/0", "BM_page_sqlite/1"},
        {"page/cache10", "BM_page_ours/" + std::to_string(kIdxCacheMinBuffers), "BM_page_sqlite/0", "BM_page_sqlite/1"},
    };
    for (const auto& l : lines) {
      auto ours = seconds_.find(l[1]);
      auto a = seconds_.find(l[2]);
      auto t = seconds_.find(l[3]);
      if (ours == seconds_.end() || a == seconds_.end() || t == seconds_.end()) continue;
      std::printf("ratio %s %d %.3f %.3f\n", l[0].c_str(), kEntries, ours->second / a->second, ours->second / t->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  table_close(&dictionary);
  std::filesystem::remove_all(work_dir());
  return 0;
}
