// The bilingual dictionary of apertium-spa-ast read whole: every pair of
// lemmas one of its compiled transducers (spa-ast.autobil.bin,
// ast-spa.autobil.bin) maps, read with lttoolbox's own reader of the file.
// The tags are left out: "de lo lindo<adv>" to "guapamente<adv>" gives the
// pair (de lo lindo, guapamente).
#pragma once

#include <string>
#include <vector>

struct BilingualPair {
  std::string source;  // UTF-8 lemma of the transducer's input side
  std::string target;  // UTF-8 lemma of its output side
};

// The pairs of the transducer file at `path`, each once, in no particular
// order. False with *problem (one line naming the file) when it is missing
// or cannot be read.
bool bilingual_pairs_read(const std::string& path, std::vector<BilingualPair>& pairs, std::string* problem);
