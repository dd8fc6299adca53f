// Near spellings: the headwords of one direction that lie within a small
// edit distance of a word, for a word that the dictionary does not hold
// (perrro, cancoin).  The distance is taken between folded spellings
// (accent_folding.h): inserting, dropping or changing a letter counts 1, two
// neighbouring letters swapped count 1, n for ñ (or ñ for n) counts 0.5.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct NearHeadword {
  std::string headword;  // as stored (CP850, without its padding)
  double distance;
};

class NearSpelling {
 public:
  // The headwords of one direction, as stored, one for each entry: a
  // headword given more than once (a word of several translations, most
  // often a common one) is kept once and weighs more.
  explicit NearSpelling(std::vector<std::string> headwords);

  // The headwords within max_distance of word (CP850, folded here), nearest
  // first; among equals, those of the word's length first, then those of
  // more entries, then in the order of the index.  At most `most`.  The word itself is never among
  // them unless the dictionary holds it.
  std::vector<NearHeadword> nearest(const std::string& word, std::size_t most = 10,
                                    double max_distance = 2.0) const;

  std::size_t size() const { return headwords_.size(); }

 private:
  std::vector<std::string> headwords_;  // sorted as the index sorts them
  std::vector<std::string> folded_;     // the same, folded
  std::vector<int> entries_;            // entries of each
};

// The distance of two folded spellings in half steps, or bound + 1 once it
// is sure to pass bound (half steps too).
int near_distance_halves(const std::string& a, const std::string& b, int bound);
