// idxcheck FILE...: walks each index file and prints every broken
// invariant. Exit status 0 when every file is clean, 1 when one is damaged,
// 2 when one cannot be read.
#include <cstdio>

#include "isam/index_check.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: idxcheck FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    isam::IndexCheckReport r = isam::index_check_file(argv[i]);
    for (const isam::IndexProblem& p : r.problems) {
      const char* kind = p.damage ? "damage" : "note";
      if (p.node >= 0)
        std::printf("%s: node %d: %s: %s\n", argv[i], p.node, kind, p.text.c_str());
      else
        std::printf("%s: %s: %s\n", argv[i], kind, p.text.c_str());
    }
    int file_status = !r.readable ? 2 : r.clean() ? 0 : 1;
    if (file_status == 0)
      std::printf("%s: clean: %ld entries, height %d, %d nodes\n", argv[i], r.entries, r.height, r.nodes);
    if (file_status > status) status = file_status;
  }
  return status;
}
