// The index checker: walks an index file on its own (without the node cache
// or any lock) and reports every broken invariant it finds: signature and
// header fields, node soundness, levels, order inside nodes and along each
// level, next/prev links, the children of every branch and the key range
// each one covers, payload part sequences. Used by the idxcheck tool and by
// the tests after every batch of changes.
#pragma once

#include <string>
#include <vector>

namespace isam {

struct IndexProblem {
  int node;          // node number, -1 for the header or the file
  bool damage;       // false for a harmless oddity (a note)
  std::string text;
};

struct IndexCheckReport {
  bool readable = false;  // false: the file could not be opened or read
  std::vector<IndexProblem> problems;
  long entries = 0;       // leaf entries met along the leaf level
  int height = 0;
  int nodes = 0;          // nodes handed out (the header's next node)

  bool clean() const {
    for (const IndexProblem& p : problems)
      if (p.damage) return false;
    return readable;
  }
};

// Checks the file at path. Never writes to it.
IndexCheckReport index_check_file(const char* path);

// Checks an index file image held in memory (what index_check_file reads).
IndexCheckReport index_check_image(const unsigned char* bytes, std::size_t size);

}  // namespace isam
