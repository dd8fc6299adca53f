// Every path of the bilingual transducers, walked once from the initial
// state: a path ends at each final state it reaches, a state already on
// the path is not entered again (the loops of the number and punctuation
// patterns), and the lemma of each side is its text up to its first tag.
#include "tools/phrases/bilingual_dictionary.h"

#include <lttoolbox/alphabet.h>
#include <lttoolbox/file_utils.h>
#include <lttoolbox/transducer.h>

#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <utility>

namespace {

// Deeper than any lemma and its tags; only the patterns' paths reach it.
constexpr size_t kMaxPath = 400;

void append_utf8(std::string& out, int32_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// One side of a path being walked: its lemma so far, and whether a tag
// has ended it.
struct Side {
  std::string lemma;
  bool ended = false;
};

std::string trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

class Walk {
 public:
  Walk(Transducer& t, const Alphabet& alphabet, std::set<std::pair<std::string, std::string>>& out)
      : transitions_(t.getTransitions()), finals_(t.getFinals()), alphabet_(alphabet), out_(out) {}

  void from(int state) {
    on_path_.insert(state);
    step(state, Side{}, Side{});
  }

 private:
  // A symbol added to one side: a character to its lemma until a tag ends
  // it; the join mark "#" of a multiword's fixed part is no character.
  static void add(Side& side, int32_t symbol) {
    if (side.ended || symbol == 0) return;
    if (symbol < 0) {
      side.ended = true;
      return;
    }
    if (symbol == '#') return;
    append_utf8(side.lemma, symbol);
  }

  void step(int state, const Side& in, const Side& out) {
    if (finals_.count(state)) {
      std::string a = trimmed(in.lemma), b = trimmed(out.lemma);
      if (!a.empty() && !b.empty()) out_.emplace(std::move(a), std::move(b));
    }
    if (depth_ >= kMaxPath) return;
    const auto found = transitions_.find(state);
    if (found == transitions_.end()) return;
    for (const auto& [code, target] : found->second) {
      const int next = target.first;
      if (on_path_.count(next)) continue;
      const auto& [left, right] = alphabet_.decode(code);
      Side i = in, o = out;
      add(i, left);
      add(o, right);
      on_path_.insert(next);
      ++depth_;
      step(next, i, o);
      --depth_;
      on_path_.erase(next);
    }
  }

  std::map<int, std::multimap<int, std::pair<int, double>>>& transitions_;
  std::map<int, double> finals_;
  const Alphabet& alphabet_;
  std::set<std::pair<std::string, std::string>>& out_;
  std::set<int> on_path_;
  size_t depth_ = 0;
};

}  // namespace

bool bilingual_pairs_read(const std::string& path, std::vector<BilingualPair>& pairs, std::string* problem) {
  pairs.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *problem = path + " is missing";
    return false;
  }
  std::set<UChar32> letters;
  Alphabet alphabet;
  std::map<UString, Transducer> sections;
  try {
    readTransducerSet(f, letters, alphabet, sections);
  } catch (const std::exception&) {
    std::fclose(f);
    *problem = path + " cannot be read";
    return false;
  }
  std::fclose(f);
  std::set<std::pair<std::string, std::string>> found;
  for (auto& [name, transducer] : sections) {
    Walk walk(transducer, alphabet, found);
    walk.from(transducer.getInitial());
  }
  if (found.empty()) {
    *problem = path + " holds no pair";
    return false;
  }
  for (const auto& [a, b] : found) pairs.push_back({a, b});
  return true;
}
