// The dictionary of a shared directory against the same dictionary opened
// exclusively, on 65,536 entries of the dictionary's shape, through the
// table layer the way zelbra uses it:
//
//   lookup  one look-up with its list page, under one table lock as zelbra
//           holds it: record_locate_string(locate_ge) and the entry read,
//           then the page: ten times locate_gt past the previous row and
//           the entry read.
//   add     one pair added: two record_append under one table lock.
//
// Exclusive: this program alone (nobody else can open the dictionary).
// Shared: with 0, 1 and 4 other programs on the same files, each doing
// look-ups and adding a pair every tenth one, as fast as they can (the
// worst case for the lock: a team types far slower).
//
// After the runs: "ratio shared_lookup_<n> <shared/exclusive>" and
// "ratio shared_add_<n> ..." for n = 1 and 4 other programs, then
// "ratio shared_lookup" and "ratio shared_add" for 4 others, and the
// look-up time with 4 others in microseconds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/dictionary_work.h"
#include "dictionary/dictionary_files.h"
#include "tables/tables.h"

extern char** environ;

using namespace bench_dictionary;

namespace {

struct Directory {
  std::filesystem::path dir;
  std::string base;  // the table's base name
};

const Directory& directory() {
  static const Directory d = [] {
    Directory out;
    out.dir = std::filesystem::temp_directory_path() / ("dic-bench-share-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(out.dir);
    out.base = (out.dir / kDictionaryName).string();
    std::mt19937 random(4242);
    open_dictionary(out.base, false);
    Byte value[256];
    for (int i = 0; i < kEntries; ++i) record_append(&dictionary, {counted(entry(random), value)});
    table_close(&dictionary);
    return out;
  }();
  return d;
}

// The other programs: this program again, as a worker.
std::string g_self;

std::vector<pid_t> start_others(int n) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    std::string stream = std::to_string(100 + i);
    std::vector<char*> argv{g_self.data(), const_cast<char*>("--worker"), const_cast<char*>(directory().base.c_str()),
                            stream.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, argv.data(), environ) == 0) pids.push_back(pid);
  }
  usleep(200000);  // they are at work
  return pids;
}

void stop_others(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

int worker(const char* base, int stream) {
  std::mt19937 random(static_cast<unsigned>(stream));
  open_dictionary(base, true);
  for (unsigned i = 0;; ++i) {
    benchmark::DoNotOptimize(look_up(start_of(random)));
    if (i % 10 == 9) add_pair(random);
  }
}

void run_lookup(benchmark::State& state, bool shared, int others) {
  open_dictionary(directory().base, shared);
  std::vector<pid_t> pids = start_others(others);
  std::mt19937 random(7);
  std::size_t bytes = 0;
  for (auto _ : state) bytes += look_up(start_of(random));
  benchmark::DoNotOptimize(bytes);
  stop_others(pids);
  table_close(&dictionary);
}

void run_add(benchmark::State& state, bool shared, int others) {
  open_dictionary(directory().base, shared);
  std::vector<pid_t> pids = start_others(others);
  std::mt19937 random(11);
  for (auto _ : state) add_pair(random);
  stop_others(pids);
  table_close(&dictionary);
}

void BM_lookup_exclusive(benchmark::State& state) { run_lookup(state, false, 0); }
void BM_lookup_shared(benchmark::State& state) { run_lookup(state, true, static_cast<int>(state.range(0))); }
void BM_add_exclusive(benchmark::State& state) { run_add(state, false, 0); }
void BM_add_shared(benchmark::State& state) { run_add(state, true, static_cast<int>(state.range(0))); }

BENCHMARK(BM_lookup_exclusive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lookup_shared)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_add_exclusive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_add_shared)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* op : {"lookup", "add"}) {
      auto exclusive = seconds_.find(std::string("BM_") + op + "_exclusive");
      if (exclusive == seconds_.end()) continue;
      for (int others : {1, 4}) {
        auto shared = seconds_.find(std::string("BM_") + op + "_shared/" + std::to_string(others));
        if (shared == seconds_.end()) continue;
        std::printf("ratio shared_%s_%d %.3f\n", op, others, shared->second / exclusive->second);
        if (others == 4) std::printf("ratio shared_%s %.3f\n", op, shared->second / exclusive->second);
      }
    }
    auto four = seconds_.find("BM_lookup_shared/4");
    if (four != seconds_.end()) std::printf("lookup with 4 others: %.1f us\n", four->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--worker") == 0) return worker(argv[2], std::atoi(argv[3]));
  g_self = std::filesystem::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  table_close(&dictionary);
  if (!directory().dir.empty()) std::filesystem::remove_all(directory().dir);
  return 0;
}
