// A bounded edit distance (the optimal string alignment form: no letter is
// edited twice) over the folded headwords, one row of the table at a time;
// a row whose least cell passes the bound ends the comparison.
#include "dictionary/near_spelling.h"

#include <algorithm>
#include <cstdlib>

#include "dictionary/accent_folding.h"

namespace {

constexpr unsigned char kFoldedEnye = 0xA5;

// Costs are counted in half edits so that they stay integers: N against Ñ costs 1, any other
// substitution 2, the same as an insertion or a deletion.
int substitution_halves(unsigned char a, unsigned char b) {
  if (a == b) return 0;
  if ((a == 'N' && b == kFoldedEnye) || (a == kFoldedEnye && b == 'N')) return 1;
  return 2;
}

}  // namespace

// Gives the distance in halves when it is within bound, otherwise bound + 1, which says only that
// it is larger. Both texts must be folded already.
int near_distance_halves(const std::string& a, const std::string& b, int bound) {
  const size_t n = a.size();
  const size_t m = b.size();
  // Each surplus letter costs at least 2, so lengths 4 and 7 under a bound of 4 are refused (6 >
  // 4) without filling a table.
  if (static_cast<int>(n > m ? n - m : m - n) * 2 > bound) return bound + 1;
  // Three rows are kept because a swap of neighbours reaches back two.
  std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
  for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j) * 2;
  for (size_t i = 1; i <= n; ++i) {
    current[0] = static_cast<int>(i) * 2;
    int least = current[0];
    const auto ai = static_cast<unsigned char>(a[i - 1]);
    for (size_t j = 1; j <= m; ++j) {
      const auto bj = static_cast<unsigned char>(b[j - 1]);
      int cell = std::min({previous[j] + 2, current[j - 1] + 2, previous[j - 1] + substitution_halves(ai, bj)});
      // Two neighbouring letters exchanged cost 2 in all, where two substitutions could cost 4.
      if (i > 1 && j > 1 && ai == static_cast<unsigned char>(b[j - 2]) && static_cast<unsigned char>(a[i - 2]) == bj &&
          ai != bj)
        cell = std::min(cell, before[j - 2] + 2);
      current[j] = cell;
      least = std::min(least, cell);
    }
    // Later rows cannot drop back under the bound: even a swap that reaches over this row costs no
    // less than a substitution ending in it.
    if (least > bound) return bound + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  // The last swap left the finished row in previous.
  return std::min(previous[m], bound + 1);
}

// Sorting brings equal headwords together, so repeats become a count. The three vectors stay
// parallel: one index names a headword, its folded form and its number of entries.
NearSpelling::NearSpelling(std::vector<std::string> headwords) {
  std::sort(headwords.begin(), headwords.end());
  for (std::string& h : headwords) {
    if (!headwords_.empty() && headwords_.back() == h) {
      ++entries_.back();
      continue;
    }
    // Folding must come before the move on the next line, which empties h.
    folded_.push_back(accent_fold(h));
    headwords_.push_back(std::move(h));
    entries_.push_back(1);
  }
}

std::vector<NearHeadword> NearSpelling::nearest(const std::string& word, std::size_t most,
                                                double max_distance) const {
  const std::string folded = accent_fold(word);
  // A max_distance of 2 becomes a bound of 4 halves; a fraction below a half is dropped.
  const int bound = static_cast<int>(max_distance * 2);
  struct Hit {
    int halves;
    int length_gap;
    int entries;
    size_t index;
  };
  std::vector<Hit> hits;
  for (size_t i = 0; i < folded_.size(); ++i) {
    const int d = near_distance_halves(folded, folded_[i], bound);
    if (d > bound) continue;
    hits.push_back({d, std::abs(static_cast<int>(folded_[i].size()) - static_cast<int>(folded.size())), entries_[i], i});
  }
  // Nearest first, then closest in length, then most entries. The index settles remaining ties in
  // byte order, so the result is the same on each run.
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
    if (x.halves != y.halves) return x.halves < y.halves;
    if (x.length_gap != y.length_gap) return x.length_gap < y.length_gap;
    if (x.entries != y.entries) return x.entries > y.entries;
    return x.index < y.index;
  });
  std::vector<NearHeadword> out;
  for (const Hit& h : hits) {
    if (out.size() >= most) break;
    out.push_back({headwords_[h.index], h.halves / 2.0});
  }
  return out;
}
