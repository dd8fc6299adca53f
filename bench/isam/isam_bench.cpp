// The index engine against SQLite on the same dictionary-shaped keys
// (17-36 characters, many sharing long prefixes): insertion in ascending and
// in random order, finds, forward scans of ten entries and deletions, at
// N = 10^3, 10^4, 10^5, 3 * 10^5 and the largest N an index file's 16-bit
// node numbers hold (found by filling a file until they run out); the engine
// in exclusive and in shared mode with its node cache at the default size,
// and up to 10^5 also at ten buffers; SQLite (one table, an indexed TEXT
// column, prepared statements) in autocommit with WAL and synchronous=OFF,
// and with each phase in one transaction.
//
// Finds and scans of ten are timed over 10^5 probes at every N, the best of
// three passes counting (both engines alike); insertions and deletions once.
// After the Google Benchmark report it prints, per operation and N:
//   ratio <operation> <N> <ours/sqlite-autocommit> <ours/sqlite-transaction>
//   syscalls <operation> <N> <system calls per operation, ours>
// where <operation> is op/mode (exclusive, shared), with "/cache10" for the
// runs at ten buffers; then find's cost at the larger sizes against 10^3.
// Environment: ISAM_BENCH_MAX_N (default: no cap) caps N; ISAM_BENCH_DIR
// names the scratch directory (default /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "isam/isam.h"
#include "platform/files.h"
#include "tests/isam/crash_run.h"

namespace {

enum class Op { kInsertAscending, kInsertRandom, kFind, kScan10, kDelete };
const char* op_name(Op op) {
  switch (op) {
    case Op::kInsertAscending: return "insert_ascending";
    case Op::kInsertRandom: return "insert_random";
    case Op::kFind: return "find";
    case Op::kScan10: return "scan10";
    case Op::kDelete: return "delete";
  }
  return "?";
}
const Op kOps[] = {Op::kInsertAscending, Op::kInsertRandom, Op::kFind, Op::kScan10, Op::kDelete};

struct Result {
  double ns_per_op = 0;
  double syscalls_per_op = 0;
  bool ok = true;   // false: the index could not hold N keys
  int stored = 0;   // keys stored when it could not
};

// 16-bit node numbers bound an index file to 32767 nodes (32 MB): 10^6 keys
// of this shape do not fit; the largest size is measured instead.
const int kFixedSizes[] = {1000, 10000, 100000, 300000};
const int kSmallCacheUpTo = 100000;  // the runs at ten buffers stop here
// (engine setting, op, N) -> result. Settings: "E", "S", "E10", "S10",
// "sqlite-auto", "sqlite-txn".
std::map<std::tuple<std::string, Op, int>, Result> g_results;

std::string scratch(const char* name) {
  const char* d = std::getenv("ISAM_BENCH_DIR");
  return std::string(d ? d : "/tmp") + "/" + name;
}

struct Workload {
  std::vector<std::string> keys;      // insertion order for the random case
  std::vector<std::string> sorted;    // ascending
  std::vector<int> probes;            // indexes into keys for finds and scans
  // The probes' keys one after another, NUL-terminated, in probe order: a
  // caller's key is at hand when it asks, so the benchmark's own key array
  // should not add a miss of the processor's cache to every find.
  std::string probe_text;
  std::vector<std::size_t> probe_at;  // start of probe i's key in probe_text
  std::vector<int> probe_length;
  std::vector<int> deletions;         // order of deletion

  const char* probe_key(std::size_t i) const { return probe_text.data() + probe_at[i]; }
};

// Finds and scans per pass at every N, so that the small sizes are timed
// over as many operations as the large ones; the best of kPasses passes
// counts, so that a moment's load on the machine does not decide a ratio.
constexpr int kProbes = 100000;
constexpr int kPasses = 3;

const Workload& workload(int n) {
  static std::map<int, Workload> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  Workload w;
  w.keys = crash::dictionary_keys(n, 12345);
  std::mt19937 rng(99);
  std::shuffle(w.keys.begin(), w.keys.end(), rng);
  w.sorted = w.keys;
  std::sort(w.sorted.begin(), w.sorted.end());
  for (int i = 0; i < kProbes; ++i) {
    int p = static_cast<int>(rng() % static_cast<unsigned>(n));
    const std::string& k = w.keys[static_cast<std::size_t>(p)];
    w.probes.push_back(p);
    w.probe_at.push_back(w.probe_text.size());
    w.probe_length.push_back(static_cast<int>(k.size()));
    w.probe_text += k;
    w.probe_text += '\0';
  }
  for (int i = 0; i < n; ++i) w.deletions.push_back(i);
  std::shuffle(w.deletions.begin(), w.deletions.end(), rng);
  return cache.emplace(n, std::move(w)).first->second;
}

using Clock = std::chrono::steady_clock;
double ns_since(Clock::time_point t0) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

// ---- the engine -------------------------------------------------------------

// Keys of random insertion order that an index file holds before its node
// numbers run out.
int largest_size() {
  std::vector<std::string> keys = crash::dictionary_keys(1000000, 12345);
  std::mt19937 rng(99);
  std::shuffle(keys.begin(), keys.end(), rng);
  std::string file = scratch("isam-bench.idx");
  file_delete(file.c_str());
  IndexHandle h{};
  if (idx_create(&h, file.c_str(), 'E') != kIdxOk) std::abort();
  int n = 0;
  while (n < static_cast<int>(keys.size()) &&
         idx_insert(&h, 1, keys[static_cast<std::size_t>(n)].c_str(), n + 1, nullptr, 0) == kIdxOk)
    ++n;
  idx_close(&h);
  file_delete(file.c_str());
  // A little below the limit, so that the random order of each workload fits.
  return n / 1000 * 1000 - 10000;
}

// Runs op at size n with the node cache at `buffers`; builds the index the
// op needs first (untimed).
Result run_ours(char mode, int buffers, Op op, int n) {
  const Workload& w = workload(n);
  std::string file = scratch("isam-bench.idx");
  file_delete(file.c_str());
  if (idx_cache_set_buffers(buffers) != kIdxOk) std::abort();
  IndexHandle h{};
  if (idx_create(&h, file.c_str(), mode) != kIdxOk) std::abort();
  Result r;
  auto fill = [&] {
    for (int i = 0; i < n; ++i) {
      if (idx_insert(&h, 1, w.keys[static_cast<std::size_t>(i)].c_str(), i + 1, nullptr, 0) != kIdxOk) {
        r.ok = false;
        r.stored = i;
        return false;
      }
    }
    return true;
  };
  auto give_up = [&] {
    idx_close(&h);
    file_delete(file.c_str());
    return r;
  };
  std::uint64_t calls0 = 0;
  Clock::time_point t0;
  long ops = 0;
  auto start = [&] {
    calls0 = file_system_calls();
    t0 = Clock::now();
  };
  switch (op) {
    case Op::kInsertAscending:
    case Op::kInsertRandom: {
      const std::vector<std::string>& ks = op == Op::kInsertAscending ? w.sorted : w.keys;
      start();
      for (int i = 0; i < n; ++i) {
        if (idx_insert(&h, 1, ks[static_cast<std::size_t>(i)].c_str(), i + 1, nullptr, 0) != kIdxOk) {
          r.ok = false;
          r.stored = i;
          return give_up();
        }
      }
      ops = n;
      break;
    }
    case Op::kFind:
    case Op::kScan10: {
      if (!fill()) return give_up();
      double best = 0;
      std::uint64_t calls = 0;
      for (int pass = 0; pass < kPasses; ++pass) {
        start();
        for (std::size_t i = 0; i < w.probes.size(); ++i) {
          if (op == Op::kFind) {
            if (idx_find(&h, 1, w.probe_key(i), w.probes[i] + 1, nullptr, 0) != kIdxOk) std::abort();
            continue;
          }
          if (idx_find(&h, 1, w.probe_key(i), 0, nullptr, 0) < 0) std::abort();
          for (int k = 1; k < 10; ++k)
            if (idx_next(&h, 1, nullptr, 0) != kIdxOk) break;
        }
        double t = ns_since(t0);
        calls += file_system_calls() - calls0;
        if (pass == 0 || t < best) best = t;
      }
      const double probes = static_cast<double>(w.probes.size());
      r.ns_per_op = best / probes;
      r.syscalls_per_op = static_cast<double>(calls) / (kPasses * probes);
      idx_close(&h);
      file_delete(file.c_str());
      return r;
    }
    case Op::kDelete: {
      if (!fill()) return give_up();
      start();
      for (int d : w.deletions)
        if (idx_delete(&h, 1, w.keys[static_cast<std::size_t>(d)].c_str(), d + 1) != kIdxOk) std::abort();
      ops = n;
      break;
    }
  }
  r.ns_per_op = ns_since(t0) / static_cast<double>(ops);
  r.syscalls_per_op = static_cast<double>(file_system_calls() - calls0) / static_cast<double>(ops);
  idx_close(&h);
  file_delete(file.c_str());
  return r;
}

// ---- SQLite -------------------------------------------------------------------

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    std::abort();
  }
}

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
  }
  ~Stmt() { sqlite3_finalize(s); }
};

Result run_sqlite(bool transaction, Op op, int n) {
  const Workload& w = workload(n);
  std::string file = scratch("isam-bench.sqlite");
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, "CREATE TABLE t(k TEXT, r INTEGER)");
  exec(db, "CREATE INDEX t_k ON t(k, r)");
  Result res;
  {
    Stmt ins(db, "INSERT INTO t(k, r) VALUES(?, ?)");
    Stmt find(db, "SELECT r FROM t WHERE k = ? AND r = ?");
    Stmt scan(db, "SELECT k, r FROM t WHERE k >= ? ORDER BY k, r LIMIT 10");
    Stmt del(db, "DELETE FROM t WHERE k = ? AND r = ?");
    auto insert = [&](const std::string& k, int r) {
      sqlite3_bind_text(ins.s, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      sqlite3_bind_int(ins.s, 2, r);
      if (sqlite3_step(ins.s) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins.s);
    };
    auto fill = [&] {
      exec(db, "BEGIN");
      for (int i = 0; i < n; ++i) insert(w.keys[static_cast<std::size_t>(i)], i + 1);
      exec(db, "COMMIT");
    };
    if (op != Op::kInsertAscending && op != Op::kInsertRandom) fill();
    double best = 0;
    long ops = 0;
    // Finds and scans: the best of kPasses passes; the others: one.
    const int passes = op == Op::kFind || op == Op::kScan10 ? kPasses : 1;
    for (int pass = 0; pass < passes; ++pass) {
      Clock::time_point t0 = Clock::now();
      if (transaction) exec(db, "BEGIN");
      switch (op) {
        case Op::kInsertAscending:
        case Op::kInsertRandom: {
          const std::vector<std::string>& ks = op == Op::kInsertAscending ? w.sorted : w.keys;
          for (int i = 0; i < n; ++i) insert(ks[static_cast<std::size_t>(i)], i + 1);
          ops = n;
          break;
        }
        case Op::kFind:
          for (std::size_t i = 0; i < w.probes.size(); ++i) {
            sqlite3_bind_text(find.s, 1, w.probe_key(i), w.probe_length[i], SQLITE_STATIC);
            sqlite3_bind_int(find.s, 2, w.probes[i] + 1);
            if (sqlite3_step(find.s) != SQLITE_ROW) std::abort();
            sqlite3_reset(find.s);
          }
          ops = static_cast<long>(w.probes.size());
          break;
        case Op::kScan10:
          for (std::size_t i = 0; i < w.probes.size(); ++i) {
            sqlite3_bind_text(scan.s, 1, w.probe_key(i), w.probe_length[i], SQLITE_STATIC);
            while (sqlite3_step(scan.s) == SQLITE_ROW) {
            }
            sqlite3_reset(scan.s);
          }
          ops = static_cast<long>(w.probes.size());
          break;
        case Op::kDelete:
          for (int d : w.deletions) {
            const std::string& k = w.keys[static_cast<std::size_t>(d)];
            sqlite3_bind_text(del.s, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
            sqlite3_bind_int(del.s, 2, d + 1);
            if (sqlite3_step(del.s) != SQLITE_DONE) std::abort();
            sqlite3_reset(del.s);
          }
          ops = n;
          break;
      }
      if (transaction) exec(db, "COMMIT");
      double t = ns_since(t0);
      if (pass == 0 || t < best) best = t;
    }
    res.ns_per_op = best / static_cast<double>(ops);
  }
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
  return res;
}

struct Setting {
  const char* name;   // key of g_results
  const char* label;  // in the ratio lines
  char mode;          // 'E', 'S'; 0 for SQLite
  int buffers;        // node cache size for ours
  bool transaction;   // SQLite: each phase in one transaction
};
const Setting kSettings[] = {
    {"E", "exclusive", 'E', kIdxCacheDefaultBuffers, false},
    {"S", "shared", 'S', kIdxCacheDefaultBuffers, false},
    {"E10", "exclusive/cache10", 'E', kIdxCacheMinBuffers, false},
    {"S10", "shared/cache10", 'S', kIdxCacheMinBuffers, false},
    {"sqlite-auto", nullptr, 0, 0, false},
    {"sqlite-txn", nullptr, 0, 0, true},
};

void register_all(const std::vector<int>& sizes) {
  for (int n : sizes) {
    for (Op op : kOps) {
      for (const Setting& st : kSettings) {
        if (st.mode != 0 && st.buffers < kIdxCacheDefaultBuffers && n > kSmallCacheUpTo) continue;
        std::string label = std::string(op_name(op)) + "/" + st.name + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State& state) {
          Result r;
          for (auto _ : state) r = st.mode != 0 ? run_ours(st.mode, st.buffers, op, n) : run_sqlite(st.transaction, op, n);
          if (!r.ok) {
            state.SkipWithError(("node numbers exhausted after " + std::to_string(r.stored) + " keys").c_str());
          } else {
            state.counters["ns_per_op"] = r.ns_per_op;
            if (st.mode != 0) state.counters["syscalls_per_op"] = r.syscalls_per_op;
          }
          g_results[{st.name, op, n}] = r;
        })->Iterations(1)->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* cap = std::getenv("ISAM_BENCH_MAX_N");
  int max_n = cap ? std::atoi(cap) : INT_MAX;
  std::vector<int> sizes;
  for (int n : kFixedSizes)
    if (n <= max_n) sizes.push_back(n);
  int largest = max_n > 300000 ? largest_size() : 0;
  if (largest > 300000) sizes.push_back(largest);
  register_all(sizes);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int n : sizes) {
    for (Op op : kOps) {
      for (const Setting& st : kSettings) {
        if (st.mode == 0) continue;
        auto ours = g_results.find({st.name, op, n});
        auto a = g_results.find({"sqlite-auto", op, n});
        auto t = g_results.find({"sqlite-txn", op, n});
        if (ours == g_results.end() || a == g_results.end() || t == g_results.end()) continue;
        if (!ours->second.ok) {
          std::printf("ratio %s/%s %d n/a n/a (node numbers exhausted after %d keys)\n", op_name(op), st.label, n,
                      ours->second.stored);
          continue;
        }
        std::printf("ratio %s/%s %d %.3f %.3f\n", op_name(op), st.label, n,
                    ours->second.ns_per_op / a->second.ns_per_op, ours->second.ns_per_op / t->second.ns_per_op);
        std::printf("syscalls %s/%s %d %.2f\n", op_name(op), st.label, n, ours->second.syscalls_per_op);
      }
    }
  }
  auto f3 = g_results.find({"E", Op::kFind, 1000});
  for (int n : sizes) {
    auto f = g_results.find({"E", Op::kFind, n});
    if (n > 1000 && f3 != g_results.end() && f != g_results.end() && f->second.ok)
      std::printf("find exclusive %d / 1000: %.2f\n", n, f->second.ns_per_op / f3->second.ns_per_op);
  }
  return 0;
}
