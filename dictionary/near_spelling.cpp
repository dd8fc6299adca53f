// A bounded edit distance (the optimal string alignment form: no letter is
// edited twice) over the folded headwords, one row of the table at a time;
// a row whose least cell passes the bound ends the comparison.
#include "dictionary/near_spelling.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// The keys of a Castilian keyboard, row by row; each row lies half a key
// to the right of the one above, so that a key touches two keys of the
// row above (its column and the next) and two of the row below (the
// column before and its own).
constexpr const char* kKeyRows[] = {"QWERTYUIOP", "ASDFGHJKL\xA5", "ZXCVBNM"};

// Letters that sound alike, or that a speaker of the language mixes up.
constexpr const char* kSameSound[] = {"BV", "CZ", "SZ", "GJ", "YI", "CK", "QK", "LY"};

struct SlipTables {
  bool beside[256][256] = {};
  bool same_sound[256][256] = {};
  SlipTables() {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; kKeyRows[r][c] != 0; ++c) {
        const auto key = static_cast<unsigned char>(kKeyRows[r][c]);
        const auto touch = [&](int row, int column) {
          if (row < 0 || row > 2 || column < 0 || column >= static_cast<int>(std::strlen(kKeyRows[row]))) return;
          const auto other = static_cast<unsigned char>(kKeyRows[row][column]);
          beside[key][other] = beside[other][key] = true;
        };
        touch(r, c + 1);
        touch(r + 1, c - 1);
        touch(r + 1, c);
      }
    for (const char* pair : kSameSound) {
      const auto a = static_cast<unsigned char>(pair[0]), b = static_cast<unsigned char>(pair[1]);
      same_sound[a][b] = same_sound[b][a] = true;
    }
  }
};

const SlipTables& slip_tables() {
  static const SlipTables t;
  return t;
}

constexpr int kEdit = 10;
constexpr int kTypedTwice = 4;
constexpr int kLeftOutOfDouble = 4;
constexpr int kLeftOut = 6;
constexpr int kPutInBeside = 7;
constexpr int kSwapped = 5;
constexpr int kKeyBeside = 6;
constexpr int kSameSoundCost = 6;
constexpr int kTildeLeftOut = 3;

int changed_cost(unsigned char typed, unsigned char meant) {
  if (typed == meant) return 0;
  if ((typed == 'N' && meant == kFoldedEnye) || (typed == kFoldedEnye && meant == 'N')) return kTildeLeftOut;
  const SlipTables& t = slip_tables();
  if (t.beside[typed][meant]) return kKeyBeside;
  if (t.same_sound[typed][meant]) return kSameSoundCost;
  return kEdit;
}

}  // namespace

int near_slip_cost(const std::string& typed, const std::string& headword) {
  const std::string& a = typed;
  const std::string& b = headword;
  const size_t n = a.size(), m = b.size();
  const auto at = [](const std::string& s, size_t i) -> int {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
  };
  // A letter of the typed word that is not in the headword: typed twice
  // when it repeats a neighbour, put in beside a key next to a neighbour.
  const auto put_in = [&](size_t i) {
    const int c = at(a, i);
    const int before = i > 0 ? at(a, i - 1) : -1, after = at(a, i + 1);
    if (c == before || c == after) return kTypedTwice;
    const SlipTables& t = slip_tables();
    if ((before >= 0 && t.beside[c][before]) || (after >= 0 && t.beside[c][after])) return kPutInBeside;
    return kEdit;
  };
  // A letter of the headword that the typed word lacks.
  const auto left_out = [&](size_t j) {
    const int c = at(b, j);
    return (j > 0 && at(b, j - 1) == c) || at(b, j + 1) == c ? kLeftOutOfDouble : kLeftOut;
  };
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 1; i <= n; ++i) d[i][0] = d[i - 1][0] + put_in(i - 1);
  for (size_t j = 1; j <= m; ++j) d[0][j] = d[0][j - 1] + left_out(j - 1);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const auto ai = static_cast<unsigned char>(a[i - 1]), bj = static_cast<unsigned char>(b[j - 1]);
      int cell = std::min({d[i - 1][j] + put_in(i - 1), d[i][j - 1] + left_out(j - 1), d[i - 1][j - 1] + changed_cost(ai, bj)});
      if (i > 1 && j > 1 && ai == static_cast<unsigned char>(b[j - 2]) && static_cast<unsigned char>(a[i - 2]) == bj &&
          ai != bj)
        cell = std::min(cell, d[i - 2][j - 2] + kSwapped);
      d[i][j] = cell;
    }
  return d[n][m];
}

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
  const int bound = static_cast<int>(max_distance * 2);
  struct Hit {
    int halves;
    int slip;
    int length_gap;
    int entries;
    size_t index;
  };
  std::vector<Hit> hits;
  for (size_t i = 0; i < folded_.size(); ++i) {
    const int d = near_distance_halves(folded, folded_[i], bound);
    if (d > bound) continue;
    hits.push_back({d, near_slip_cost(folded, folded_[i]), std::abs(static_cast<int>(folded_[i].size()) - static_cast<int>(folded.size())), entries_[i], i});
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
    if (x.halves != y.halves) return x.halves < y.halves;
    if (x.slip != y.slip) return x.slip < y.slip;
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
