// Near spellings: the headwords of one direction that lie within a small
// edit distance of a word, for a word that the dictionary does not hold
// (perrro, cancoin).  The distance is taken between folded spellings
// (accent_folding.h): inserting, dropping or changing a letter counts 1, two
// neighbouring letters swapped count 1, n for ñ (or ñ for n) counts 0.5.
//
// Among headwords of the same distance, those reached by the slips people
// make come first (near_slip_cost): a letter typed twice or left out, two
// letters swapped, a key beside the one meant, a letter that sounds the
// same (b for v), the tilde of ñ left out; so cassa gives CASA before
// CASPA, CASTA and CAUSA.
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
  // first; among equals, the likelier slips first (near_slip_cost), then
  // those of the word's length, then those of more entries, then in the
  // order of the index.  At most `most`.  The word itself is never among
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

// What it takes to slip from a headword to the typed word, both folded, in
// tenths of an edit, the edits of a slip costing less than others: a
// letter typed twice (4) or left out of a double (4), a letter left out
// (6), a letter put in beside a key next to it (7), two neighbours swapped
// (5), a key next to the one meant or a letter of the same sound (6), n
// for ñ (3); any other letter put in, left out or changed costs 10.
int near_slip_cost(const std::string& typed, const std::string& headword);
