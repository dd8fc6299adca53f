// The shared dictionary (65,536 entries of the dictionary's shape) through
// a GlusterFS mount, another program working through the second mount as
// another machine would, against the same on a local disk:
//
//   lookup  one look-up with its list page under one table lock, as zelbra
//           holds it: record_locate_string(locate_ge), the entry read, then
//           ten times locate_gt past the previous row and the entry read;
//   add     one pair added: two record_append under one table lock.
//
// Volumes: "quickreadoff" (Gluster's defaults with quick-read off, what
// ./dic share on asks for) and "safe" (every caching translator off, the
// mount with direct-io-mode=enable,attribute-timeout=0,entry-timeout=0).
// The other program looks up and adds a pair every tenth look-up, with a
// pause of 50 ms between look-ups (a person types slower still).
//
// After the runs: "lookup <volume>: N ms" for each volume and the local
// disk, and "ratio <op>_<volume> <gluster/local>".  Where no volume can be
// had (not root, no glusterd or FUSE) only the local disk is measured.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/dictionary_work.h"
#include "dictionary/dictionary_files.h"
#include "tables/tables.h"
#include "tests/support/gluster_volume.h"

extern char** environ;

using namespace bench_dictionary;

namespace {

// The dictionary made once on the local disk; copied where it is measured.
const std::filesystem::path& made() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / ("dic-bench-gluster-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d / "made");
    std::mt19937 random(4242);
    open_dictionary((d / "made" / kDictionaryName).string(), false);
    Byte value[256];
    for (int i = 0; i < kEntries; ++i) record_append(&dictionary, {counted(entry(random), value)});
    table_close(&dictionary);
    return d;
  }();
  return dir;
}

void copy_into(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const char* ext : {".dtc", ".idx"})
    std::filesystem::copy_file(made() / "made" / (std::string(kDictionaryName) + ext),
                               dir / (std::string(kDictionaryName) + ext),
                               std::filesystem::copy_options::overwrite_existing);
}

std::string g_self;

pid_t start_other(const std::string& base) {
  std::vector<char*> argv{g_self.data(), const_cast<char*>("--worker"), const_cast<char*>(base.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  usleep(300000);
  return pid;
}

void stop_other(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

int worker(const char* base) {
  std::mt19937 random(99);
  open_dictionary(base, true);
  for (unsigned i = 0;; ++i) {
    benchmark::DoNotOptimize(look_up(start_of(random)));
    if (i % 10 == 9) add_pair(random);
    usleep(50000);
  }
}

// Where each case works: [0] this program, [1] the other one.
struct Place {
  std::string here, other;
  std::unique_ptr<GlusterVolume> volume;
  bool ok = false;
};

Place& place(const std::string& name) {
  static std::map<std::string, Place> places;
  Place& p = places[name];
  if (p.ok || !p.here.empty()) return p;
  if (name == "local") {
    copy_into(made() / "local");
    p.here = p.other = (made() / "local" / kDictionaryName).string();
    p.ok = true;
    return p;
  }
  p.here = "-";
  // One volume at a time on the machine: the one before goes first.
  for (auto& [other_name, other] : places)
    if (other.volume != nullptr) {
      table_close(&dictionary);
      other.volume.reset();
      other.ok = false;
    }
  p.volume = std::make_unique<GlusterVolume>(name == "safe" ? GlusterVolume::Options::kSafe
                                                            : GlusterVolume::Options::kNoQuickRead);
  if (!p.volume->ready()) {
    std::fprintf(stderr, "no volume \"%s\": %s\n", name.c_str(), p.volume->why_not().c_str());
    return p;
  }
  copy_into(std::filesystem::path(p.volume->mount(0)) / "dic");
  p.here = (std::filesystem::path(p.volume->mount(0)) / "dic" / kDictionaryName).string();
  p.other = (std::filesystem::path(p.volume->mount(1)) / "dic" / kDictionaryName).string();
  p.ok = true;
  return p;
}

void release_places() {
  table_close(&dictionary);
  // The volumes go with the map's destructor at exit; leave nothing open.
}

template <typename Op>
void run(benchmark::State& state, const std::string& name, Op op) {
  Place& p = place(name);
  if (!p.ok) {
    state.SkipWithError("no volume");
    return;
  }
  open_dictionary(p.here, true);
  const pid_t other = start_other(p.other);
  std::mt19937 random(7);
  for (auto _ : state) op(random);
  stop_other(other);
  table_close(&dictionary);
}

void lookup_op(std::mt19937& random) { benchmark::DoNotOptimize(look_up(start_of(random))); }

void BM_lookup_local(benchmark::State& s) { run(s, "local", lookup_op); }
void BM_lookup_quickreadoff(benchmark::State& s) { run(s, "quickreadoff", lookup_op); }
void BM_lookup_safe(benchmark::State& s) { run(s, "safe", lookup_op); }
void BM_add_local(benchmark::State& s) { run(s, "local", add_pair); }
void BM_add_quickreadoff(benchmark::State& s) { run(s, "quickreadoff", add_pair); }
void BM_add_safe(benchmark::State& s) { run(s, "safe", add_pair); }

BENCHMARK(BM_lookup_local)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_add_local)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup_quickreadoff)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_add_quickreadoff)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_lookup_safe)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_add_safe)->Unit(benchmark::kMillisecond)->Iterations(100);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* op : {"lookup", "add"}) {
      auto local = seconds_.find(std::string("BM_") + op + "_local");
      for (const char* volume : {"quickreadoff", "safe"}) {
        auto g = seconds_.find(std::string("BM_") + op + "_" + volume);
        if (g == seconds_.end() || local == seconds_.end()) continue;
        std::printf("%s %s: %.1f ms (local disk %.2f ms), ratio %.1f\n", op, volume, g->second, local->second,
                    g->second / local->second);
      }
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--worker") == 0) return worker(argv[2]);
  g_self = std::filesystem::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  release_places();
  std::error_code ignored;
  std::filesystem::remove_all(made(), ignored);
  return 0;
}
