// Crash measurement: RUNS insertion runs per mode, each killed with SIGKILL
// at a random moment; counts the runs whose file checks clean and the runs
// that still hold every entry whose insertion had returned.
//   isam_crash_measure [RUNS] [KEYS] [DIR]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "tests/isam/crash_run.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  int nkeys = argc > 2 ? std::atoi(argv[2]) : 20000;
  std::string dir = argc > 3 ? argv[3] : "/tmp";
  std::string file = dir + "/isam-crash.idx";
  std::vector<std::string> keys = crash::dictionary_keys(nkeys, 5);
  std::mt19937 rng(17);
  for (char mode : {'E', 'S'}) {
    long whole = crash::run_duration_us(file, mode, keys);
    int killed = 0, clean = 0, complete = 0, both = 0, opened = 0;
    long lost = 0;
    std::map<std::string, int> problems;
    for (int i = 0; i < runs; ++i) {
      long delay = static_cast<long>(rng() % static_cast<unsigned>(whole + 1));
      crash::Outcome o = crash::run_once(file, mode, keys, delay);
      killed += o.killed;
      opened += o.opened;
      clean += o.clean;
      complete += o.missing == 0;
      both += o.clean && o.missing == 0;
      lost += o.missing;
      if (!o.first_problem.empty()) {
        std::string p = o.first_problem.substr(o.first_problem.find(':') + 2);
        ++problems[p];
      }
    }
    std::printf("mode %c: %d runs of %d keys (whole run %ld us), %d killed mid-run\n", mode, runs, nkeys, whole,
                killed);
    std::printf("  opened afterwards: %d   checked clean: %d   held every returned insert: %d   both: %d\n",
                opened, clean, complete, both);
    std::printf("  returned inserts lost in all runs: %ld\n", lost);
    for (const auto& [p, n] : problems) std::printf("  first damage \"%s\": %d runs\n", p.c_str(), n);
  }
  file_delete(file.c_str());
  return 0;
}
