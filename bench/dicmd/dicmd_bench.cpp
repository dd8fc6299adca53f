// dicmd beside the sqlite3 shell on the same data, the whole installed
// dictionary (65k entries), each timed as whole program runs, wall clock:
//   look    dicmd look -n 10 casa  /  sqlite3 db "select ... where v >= 'CASA' limit 10"
//   export  dicmd export           /  sqlite3 db .dump
//   import  dicmd import all.tsv into a fresh directory  /  .import of the
//           same file into a fresh database whose table has its index
// The tab-separated file both import is dicmd's own export. The last lines
// are "ratio look", "ratio export" and "ratio import" (ours / sqlite3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kBin = DIC_BIN_DIR;
fs::path root;

std::string quoted(const std::string& s) { return "'" + s + "'"; }
std::string dicmd(const fs::path& home) { return "DIC_HOME=" + quoted(home.string()) + " " + quoted(kBin + "/dicmd"); }

bool shell(const std::string& line) { return std::system(line.c_str()) == 0; }

// The table of the sqlite3 side: direction, headword, translation, with an
// index over the first two, as the dictionary's index orders its entries.
const char kSchema[] =
    "CREATE TABLE dic(d TEXT, v TEXT, t TEXT);\n"
    "CREATE INDEX dic_v ON dic(d, v);\n";

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

void run(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (!shell(command + " >/dev/null")) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
}

// The command run in a directory made fresh (untimed) before each run.
void run_fresh(benchmark::State& state, const fs::path& dir, const std::string& command) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    state.ResumeTiming();
    if (!shell("cd " + quoted(dir.string()) + " && " + command + " >/dev/null")) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
  fs::remove_all(dir);
}

void BM_look_dicmd(benchmark::State& state) { run(state, dicmd(root / "dic") + " look -n 10 casa"); }
void BM_look_sqlite3(benchmark::State& state) {
  run(state, "sqlite3 " + quoted((root / "dic.db").string()) +
                 " \"select v, t from dic where d = 'spa-ast' and v >= 'CASA' limit 10\"");
}
void BM_export_dicmd(benchmark::State& state) { run(state, dicmd(root / "dic") + " export"); }
void BM_export_sqlite3(benchmark::State& state) {
  run(state, "sqlite3 " + quoted((root / "dic.db").string()) + " .dump");
}
void BM_import_dicmd(benchmark::State& state) {
  run_fresh(state, root / "fresh", dicmd(root / "fresh") + " import --empty " + quoted((root / "all.tsv").string()));
}
void BM_import_sqlite3(benchmark::State& state) {
  run_fresh(state, root / "fresh", "sqlite3 fresh.db < " + quoted((root / "import.sql").string()));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
        seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

BENCHMARK(BM_look_dicmd)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_look_sqlite3)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_export_dicmd)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_export_sqlite3)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_import_dicmd)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_import_sqlite3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "dicmd_bench: the sqlite3 command is not installed\n");
    return 1;
  }
  root = fs::temp_directory_path() / "dic-dicmd-bench";
  fs::remove_all(root);
  fs::create_directories(root / "dic");
  // The installed dictionary, its export, and the same rows in sqlite3.
  const std::string import_sql = std::string(kSchema) + ".mode ascii\n.separator \"\\t\" \"\\n\"\n.import " +
                                 quoted((root / "all.tsv").string()) + " dic\n";
  write_text(root / "import.sql", import_sql);
  if (!shell("cd " + quoted((root / "dic").string()) + " && " + quoted(kBin + "/descom") + " " +
             quoted(kBin + "/dic.cmp") + " >/dev/null") ||
      !shell(dicmd(root / "dic") + " export > " + quoted((root / "all.tsv").string())) ||
      !shell("sqlite3 " + quoted((root / "dic.db").string()) + " < " + quoted((root / "import.sql").string()))) {
    std::fprintf(stderr, "dicmd_bench: the dictionary or the database could not be made\n");
    return 1;
  }
  std::ifstream tsv(root / "all.tsv");
  std::string line;
  long entries = 0;
  while (std::getline(tsv, line)) ++entries;
  std::printf("%ld entries\n", entries);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(root);

  for (const char* what : {"look", "export", "import"}) {
    const auto ours = reporter.seconds.find(std::string("BM_") + what + "_dicmd");
    const auto theirs = reporter.seconds.find(std::string("BM_") + what + "_sqlite3");
    if (ours != reporter.seconds.end() && theirs != reporter.seconds.end() && theirs->second > 0)
      std::printf("ratio %s %.3f\n", what, ours->second / theirs->second);
  }
  return 0;
}
