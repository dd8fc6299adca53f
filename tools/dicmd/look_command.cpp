// dicmd look: the entries whose headword begins with a word.
//
// A word is taken as the dictionary program takes a typed word
// (dictionary/typed_word.h) and cut to the 15 characters of a headword.  The entries spelled as typed
// come first, found by one walk of the index from the word; then, unless
// --strict, those that differ from it only in case and accents, found by
// walking the index along every spelling that folds to the word: at each
// position the plain letter and each accented form of it, a spelling
// followed only while some entry begins with it.  Both walks keep the order
// of the index.
#include <cstdio>
#include <string>
#include <vector>

#include "dictionary/dictionary_table.h"
#include "dictionary/typed_word.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/word_folding.h"

namespace {

struct LookRequest {
  char direction = kDirectionCastilian;
  std::string spelled;  // CP850 as typed, upper-cased, at most 15
  std::string folded;   // the same folded
  bool exact = false;
  bool strict = false;
  long limit = -1;      // -1: no cap
};

// One walk of the index over the entries whose key begins with prefix;
// keep(value) says whether an entry is taken; false when enough are taken.
class Walk {
 public:
  Walk(const DictionaryView& view, const LookRequest& request, std::vector<std::string>* found)
      : view_(view), request_(request), found_(found) {}

  bool sound() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // The entries beginning with the typed spelling.
  void spelled() {
    std::string prefix = std::string(1, request_.direction) + request_.spelled;
    if (request_.exact) prefix.resize(1 + kHeadwordWidth, ' ');
    scan(prefix, [](const std::string&) { return true; });
  }

  // The entries that fold to the word and are not spelled as typed.
  void folded() { folded_from(std::string(1, request_.direction), 0); }

 private:
  bool full() const { return request_.limit >= 0 && static_cast<long>(found_->size()) >= request_.limit; }

  bool spelled_as_typed(const std::string& value) const {
    const std::string head = value.substr(1, kHeadwordWidth);
    if (request_.exact) {
      std::string want = request_.spelled;
      want.resize(kHeadwordWidth, ' ');
      return head == want;
    }
    return head.compare(0, request_.spelled.size(), request_.spelled) == 0;
  }

  void folded_from(const std::string& prefix, size_t pos) {
    if (!sound() || full()) return;
    if (pos == request_.folded.size()) {
      std::string whole = prefix;
      if (request_.exact) whole.resize(1 + kHeadwordWidth, ' ');
      scan(whole, [this](const std::string& v) { return !spelled_as_typed(v); });
      return;
    }
    for (unsigned char variant : fold_variants(static_cast<unsigned char>(request_.folded[pos]))) {
      const std::string next = prefix + static_cast<char>(variant);
      if (begins(next)) folded_from(next, pos + 1);
      if (!sound() || full()) return;
    }
  }

  // True when some entry's key begins with prefix.
  bool begins(const std::string& prefix) {
    IndexHandle* h = view_.index();
    const std::int16_t r = idx_find(h, 1, prefix.c_str(), 0, nullptr, 0);
    if (r < kIdxNotFound) problem_ = "the index cannot be searched (engine result " + std::to_string(r) + ")";
    return r >= 0 && std::string(h->key).compare(0, prefix.size(), prefix) == 0;
  }

  template <typename Keep>
  void scan(const std::string& prefix, Keep keep) {
    IndexHandle* h = view_.index();
    std::int16_t r = idx_find(h, 1, prefix.c_str(), 0, nullptr, 0);
    while (r >= 0 && !full()) {
      const std::string key = h->key;
      if (key.compare(0, prefix.size(), prefix) != 0) return;
      std::string value;
      if (!view_.confirm(key.c_str(), h->record_number, &value, &problem_)) return;
      if (keep(value)) found_->push_back(value);
      r = idx_next(h, 1, nullptr, 0);
    }
    if (r < kIdxNotFound) problem_ = "the index cannot be walked (engine result " + std::to_string(r) + ")";
  }

  const DictionaryView& view_;
  const LookRequest& request_;
  std::vector<std::string>* found_;
  std::string problem_;
};

void print_entry(const std::string& value, bool json, std::string* out) {
  EntryText e;
  if (!entry_text_from_value(value, &e)) return;
  if (json) {
    *out += "{\"direction\":" + json_string(e.direction->name) + ",\"headword\":" + json_string(e.headword) +
            ",\"translation\":" + json_string(e.translation) + "}\n";
  } else {
    *out += e.headword + "\t" + e.translation + "\n";
  }
}

}  // namespace

int run_look(const ParsedArguments& args) {
  LookRequest base;
  base.direction = args.has("asturian") ? kDirectionAsturian : kDirectionCastilian;
  base.exact = args.has("exact");
  base.strict = args.has("strict");
  if (args.has("n") && !parse_count(args.value("n"), 1000000000L, &base.limit))
    fail(kExitUsage, "-n wants a whole number, not \"" + args.value("n") + "\"");
  if (base.limit == 0) fail(kExitUsage, "-n 0 would show nothing: give at least 1");
  const bool json = args.has("json");

  std::vector<LookRequest> requests;
  for (const std::string& word : args.operands) {
    LookRequest r = base;
    if (!typed_word(word, &r.spelled)) fail(kExitUsage, "the word \"" + word + "\" is not UTF-8 text");
    if (r.spelled.empty()) fail(kExitUsage, "an empty word would match every entry: give the beginning of one");
    if (r.spelled.size() > static_cast<size_t>(kHeadwordWidth)) r.spelled.resize(kHeadwordWidth);
    r.folded = fold_text(r.spelled);
    requests.push_back(r);
  }
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);

  std::vector<std::vector<std::string>> found(requests.size());
  const ReadResult result = read_dictionary(
      [&](const DictionaryView& view) {
        ReadAttempt a;
        for (size_t i = 0; i < requests.size() && a.sound; ++i) {
          found[i].clear();
          if (requests[i].spelled.empty()) continue;
          Walk walk(view, requests[i], &found[i]);
          walk.spelled();
          if (!requests[i].strict && walk.sound()) walk.folded();
          a.sound = walk.sound();
          a.problem = walk.problem();
        }
        return a;
      },
      &error);
  switch (result) {
    case ReadResult::kRead: break;
    case ReadResult::kBusy: fail(kExitBusy, error);
    case ReadResult::kDamaged: fail(kExitDamaged, error + "; see dicmd check");
    case ReadResult::kNoDictionary:
    case ReadResult::kFailed: fail(kExitFailed, error);
  }
  std::string out;
  bool any = false;
  for (const auto& list : found) {
    for (const std::string& value : list) print_entry(value, json, &out);
    any = any || !list.empty();
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    fail(kExitFailed, "writing the entries failed");
  return any ? kExitFound : kExitNothing;
}
