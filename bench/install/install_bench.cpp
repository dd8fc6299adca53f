// Installing the whole dictionary: descom writing dic.cmp into a new table,
// beside the sqlite3 command loading the same entry values into a table with
// an index (one transaction per row, WAL journal, synchronous=OFF).  Both are
// timed as whole program runs, wall clock, in a fresh directory each time;
// the last line is "ratio install <descom / sqlite3>".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/archive/dic_archive.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = DIC_BIN_DIR;
fs::path work_root;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The SQL that loads every value of the archive, one autocommit INSERT each.
bool write_sql(const std::vector<EntryValue>& values, const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs("PRAGMA journal_mode=WAL;\nPRAGMA synchronous=OFF;\n"
             "CREATE TABLE diccio(entry TEXT);\n"
             "CREATE INDEX diccio_entry ON diccio(entry);\n", f);
  for (const EntryValue& v : values) {
    std::string literal;
    for (char c : v) {
      literal += c;
      if (c == '\'') literal += c;
    }
    std::fprintf(f, "INSERT INTO diccio VALUES('%s');\n", literal.c_str());
  }
  return std::fclose(f) == 0;
}

void run_in_fresh_directory(benchmark::State& state, const std::string& command) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = work_root / ("run" + std::to_string(round++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string line = "cd " + quoted(dir.string()) + " && " + command + " >/dev/null";
    state.ResumeTiming();
    if (std::system(line.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
}

void BM_install_descom(benchmark::State& state) {
  run_in_fresh_directory(state, quoted(kBin + "/descom") + " " + quoted(kBin + "/dic.cmp"));
}

void BM_install_sqlite3(benchmark::State& state) {
  run_in_fresh_directory(state, "sqlite3 diccio.db < " + quoted((work_root / "load.sql").string()));
}

// Keeps the wall-clock time of each benchmark for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
        seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

BENCHMARK(BM_install_descom)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_install_sqlite3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  const std::string archive = kBin + "/dic.cmp";
  std::vector<EntryValue> values;
  bool io_failed = false;
  if (!fs::exists(kBin + "/descom") ||
      archive_read_file(archive, values, io_failed) != ArchiveError::ok) {
    std::fprintf(stderr, "install_bench: needs %s/descom and a good %s\n", kBin.c_str(),
                 archive.c_str());
    return 1;
  }
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "install_bench: the sqlite3 command is not installed\n");
    return 1;
  }
  work_root = fs::temp_directory_path() / "dic-install-bench";
  fs::remove_all(work_root);
  fs::create_directories(work_root);
  if (!write_sql(values, work_root / "load.sql")) return 1;
  std::printf("%zu entry values\n", values.size());

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(work_root);

  const auto ours = reporter.seconds.find("BM_install_descom");
  const auto theirs = reporter.seconds.find("BM_install_sqlite3");
  if (ours != reporter.seconds.end() && theirs != reporter.seconds.end() && theirs->second > 0)
    std::printf("ratio install %.3f\n", ours->second / theirs->second);
  return 0;
}
