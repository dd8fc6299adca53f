// The tiers of the look-up over an ordered walk of the index.  Spellings
// that fold to a word are found by walking the index along them: at each
// position every byte that folds to the word's letter there, a spelling
// followed only while some entry begins with it.
#include "dictionary/lookup.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "dictionary/accent_folding.h"
#include "dictionary/dictionary_table.h"
#include "dictionary/form_index.h"
#include "dictionary/near_spelling.h"
#include "dictionary/real_initial.h"
#include "dictionary/typed_word.h"
#include "platform/cp850.h"

namespace {

constexpr unsigned char kFoldedEnye = 0xA5;  // Ñ

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The stored spelling of a word: a-z upper-cased, a plain initial.
std::string stored_spelling(std::string cp850) {
  cp850 = upper_az(cp850);
  if (!cp850.empty()) {
    const unsigned char initial = plain_initial(static_cast<unsigned char>(cp850[0]));
    if (initial) cp850[0] = static_cast<char>(initial);
  }
  if (cp850.size() > static_cast<size_t>(kHeadwordWidth)) cp850.resize(kHeadwordWidth);
  return cp850;
}

std::string padded_headword(const std::string& word) {
  std::string h = word;
  h.resize(kHeadwordWidth, ' ');
  return h;
}

class Answers {
 public:
  Answers(EntryIndex& index, char direction, LookupResult* result)
      : index_(index), direction_(direction), result_(result) {}

  // Adds an answer unless its value was answered already, in this or
  // another case of its accented letters (CAMIóN and CAMIÓN are one word).
  bool add(const std::string& value, const LookupAnswer& shape) {
    const std::string v = rtrim(value);
    if (!seen_.insert(accent_case_key(v)).second) return false;
    LookupAnswer a = shape;
    a.value = v;
    result_->answers.push_back(a);
    return true;
  }

  // The entries whose key begins with prefix, in index order; take(value)
  // returns false to stop.
  template <typename Take>
  void scan(const std::string& prefix, Take take) {
    std::string value;
    bool more = index_.seek(prefix, &value);
    while (more && value.compare(0, prefix.size(), prefix) == 0) {
      if (!take(value)) return;
      more = index_.next(&value);
    }
  }

  // True when some entry's key begins with prefix.
  bool begins(const std::string& prefix) {
    std::string value;
    return index_.seek(prefix, &value) && value.compare(0, prefix.size(), prefix) == 0;
  }

  // Every spelling other than `word` itself that folds to fold(word) and
  // with which some entry begins (with `whole`: some entry's headword is
  // it), in index order.  With enye_is_n, n and ñ count as one letter too.
  std::vector<std::string> fold_spellings(const std::string& word, bool whole, bool enye_is_n = false) {
    std::vector<std::string> out;
    std::string folded = accent_fold(word);
    if (enye_is_n)
      for (char& c : folded)
        if (static_cast<unsigned char>(c) == kFoldedEnye) c = 'N';
    enye_is_n_ = enye_is_n;
    std::string prefix(1, direction_);
    walk_spellings(prefix, folded, 0, whole, false, &out);
    std::vector<std::string> others;
    for (const std::string& s : out)
      if (s != word) others.push_back(s);
    return others;
  }

  // The entries whose headword is word exactly.  They are sought through
  // the entries that begin with the word, which the prefix tier seeks as
  // well: the first of those is also the first not below the padded
  // headword unless it lies below it (a shorter value, or bytes below a
  // blank after the word).
  void exact(const std::string& word, const LookupAnswer& shape) {
    const std::string key = std::string(1, direction_) + padded_headword(word);
    std::string value;
    bool more = index_.seek(key.substr(0, 1 + word.size()), &value);
    if (more && value < key) more = index_.seek(key, &value);
    while (more && value.compare(0, key.size(), key) == 0) {
      add(value, shape);
      more = index_.next(&value);
    }
  }

  char direction() const { return direction_; }
  size_t count() const { return result_->answers.size(); }

 private:
  // prefix: direction and the spelling so far; known: some entry is known
  // to begin with it.  A position that allows one byte alone takes it
  // without a seek: the next seek, or the one at the end, tells whether
  // some entry begins with it.
  void walk_spellings(std::string& prefix, const std::string& folded, size_t pos, bool whole, bool known,
                      std::vector<std::string>* out) {
    if (pos == folded.size()) {
      if (whole) {
        std::string key = prefix;
        key.resize(1 + kHeadwordWidth, ' ');
        if (!begins(key)) return;
      } else if (!known && !begins(prefix)) {
        return;
      }
      out->push_back(prefix.substr(1));
      return;
    }
    // The bytes a stored headword may hold here: never a-z (stored
    // upper-cased), and only the plain capital as its first letter.
    unsigned char variants[256];
    size_t count = 0;
    const auto take = [&](unsigned char f) {
      for (unsigned char v : accent_variants(f))
        if (!(v >= 'a' && v <= 'z') && (pos > 0 || v == f)) variants[count++] = v;
    };
    take(static_cast<unsigned char>(folded[pos]));
    if (enye_is_n_ && folded[pos] == 'N' && pos > 0) take(kFoldedEnye);
    if (count == 1) {
      prefix.push_back(static_cast<char>(variants[0]));
      walk_spellings(prefix, folded, pos + 1, whole, false, out);
      prefix.pop_back();
      return;
    }
    std::sort(variants, variants + count);
    // One seek finds the first byte at or after a variant that follows the
    // prefix in the index: the variants below it are skipped unasked.
    size_t i = 0;
    std::string found;
    const size_t at = prefix.size();
    while (i < count) {
      prefix.push_back(static_cast<char>(variants[i]));
      const bool more = index_.seek(prefix, &found);
      prefix.pop_back();
      if (!more || found.compare(0, at, prefix) != 0 || found.size() <= at) return;
      const auto next = static_cast<unsigned char>(found[at]);
      while (i < count && variants[i] < next) ++i;
      if (i == count) return;
      if (variants[i] == next) {
        prefix.push_back(static_cast<char>(next));
        walk_spellings(prefix, folded, pos + 1, whole, true, out);
        prefix.pop_back();
      }
      ++i;
    }
  }

  bool enye_is_n_ = false;

  EntryIndex& index_;
  char direction_;
  LookupResult* result_;
  std::unordered_set<std::string> seen_;
};

// The headwords of each direction, kept for near spellings.
std::mutex headwords_lock;
std::map<char, std::shared_ptr<const NearSpelling>> headword_cache;

std::shared_ptr<const NearSpelling> headwords_of(EntryIndex& index, char direction) {
  {
    std::lock_guard<std::mutex> hold(headwords_lock);
    auto it = headword_cache.find(direction);
    if (it != headword_cache.end()) return it->second;
  }
  std::vector<std::string> words;
  std::string value;
  const std::string letter(1, direction);
  for (bool more = index.seek(letter, &value); more && value.compare(0, 1, letter) == 0; more = index.next(&value)) {
    words.push_back(entry_headword(value));  // one for each entry: the weight of a headword
  }
  auto made = std::make_shared<const NearSpelling>(std::move(words));
  if (!index.sound()) return made;
  std::lock_guard<std::mutex> hold(headwords_lock);
  headword_cache[direction] = made;
  return made;
}

// The entries of a lemma: its headword as stored, then its folded spellings.
void add_lemma(Answers& answers, const std::string& lemma_headword, const LookupAnswer& shape) {
  answers.exact(lemma_headword, shape);
  for (const std::string& s : answers.fold_spellings(lemma_headword, true)) answers.exact(s, shape);
}

bool is_adjective_feminine(const std::string& tags) {
  return tags.rfind("<adj>", 0) == 0 && tags.find("<f>") != std::string::npos;
}

// The entries of one reading of the word: its lemma's, and an adjective's
// feminine singular's (known_feminine, when the form index gave it; else
// the generator makes it).
void add_reading(Answers& answers, Language language, const std::string& word, const WordReading& r,
                 const std::string* known_feminine) {
  // A lemma that is the word itself up to accents (n and ñ as one) is no
  // form of it: the folded tiers find it (nino: NIÑO).
  const auto fold_n = [](const std::string& cp850) {
    std::string f = accent_fold(cp850);
    for (char& c : f)
      if (static_cast<unsigned char>(c) == kFoldedEnye) c = 'N';
    return f;
  };
  const std::string own = fold_n(word);
  const std::string headword = stored_spelling(lookup_cp850(r.lemma));
  if (headword.empty() || fold_n(headword) == own) return;
  LookupAnswer form;
  form.match = MatchKind::kForm;
  form.lemma = r.lemma;
  form.reading = r.tags;
  add_lemma(answers, headword, form);
  if (!is_adjective_feminine(r.tags)) return;
  // An adjective's feminine may be a headword of its own, a noun the
  // analyser lacks (Asturian carauterístiques: CARAUTERÍSTICA beside
  // CARAUTERÍSTICU).
  const std::string feminine = known_feminine ? *known_feminine : word_form(language, r.lemma, "<adj><f><sg>");
  if (feminine.empty()) return;
  const std::string feminine_headword = stored_spelling(lookup_cp850(feminine));
  if (feminine_headword.empty() || fold_n(feminine_headword) == own) return;
  form.lemma = feminine;
  add_lemma(answers, feminine_headword, form);
}

// The form index of the current directory (form_index.h), opened again
// when its file was replaced; null where there is none, or none sound.
const FormIndex* current_form_index() {
  static std::mutex lock;
  static std::unique_ptr<FormIndex> index;
  static struct stat seen {};
  static bool opened = false;
  std::lock_guard<std::mutex> hold(lock);
  struct stat st {};
  if (::stat(kFormIndexFile, &st) != 0) {
    index.reset();
    opened = false;
    return nullptr;
  }
  if (!opened || st.st_ino != seen.st_ino || st.st_dev != seen.st_dev || st.st_size != seen.st_size ||
      st.st_mtim.tv_sec != seen.st_mtim.tv_sec || st.st_mtim.tv_nsec != seen.st_mtim.tv_nsec) {
    std::string problem;
    index = FormIndex::open(kFormIndexFile, &problem);
    seen = st;
    opened = true;
  }
  return index.get();
}

// The form tier: the entries of the lemmas of the word as typed, of the word
// as looked up, and of their spellings with accents restored.  The form
// index answers first, while the analyser is not loaded; the analyser
// where it finds nothing, or nothing that is in the dictionary.
void add_forms(Answers& answers, const std::string& word, const std::string& typed, LookupResult* result) {
  const Language language = headword_language(answers.direction());
  std::vector<std::string> spellings;
  if (!typed.empty()) spellings.push_back(lookup_utf8(typed));
  spellings.push_back(lookup_utf8(word));
  // Once the analyser is loaded (a server loads them before its
  // connections) it answers alone: the index would only be read besides.
  const FormIndex* index = word_analysis_loaded(language) ? nullptr : current_form_index();
  if (index != nullptr) {
    std::vector<IndexedReading> readings;
    if (index->readings(answers.direction(), analysed_spellings(spellings), &readings) && !readings.empty()) {
      const size_t before = answers.count();
      for (const IndexedReading& r : readings) add_reading(answers, language, word, r.reading, &r.feminine);
      if (answers.count() != before) return;
    }
  }
  if (!word_analysis_available(language, &result->forms_off)) return;  // forms_off says why
  for (const WordReading& r : word_readings_restored(language, spellings)) add_reading(answers, language, word, r, nullptr);
}

}  // namespace

const char* match_kind_name(MatchKind kind) {
  switch (kind) {
    case MatchKind::kExact: return "exact";
    case MatchKind::kFolded: return "folded";
    case MatchKind::kForm: return "form";
    case MatchKind::kPrefix: return "prefix";
    case MatchKind::kNear: return "near";
  }
  return "exact";
}

bool LookupResult::plain_list() const {
  for (const LookupAnswer& a : answers)
    if (!(a.match == MatchKind::kExact || (a.match == MatchKind::kPrefix && a.as_typed))) return false;
  return true;
}

std::string lookup_utf8(const std::string& cp850) {
  return cp850_to_utf8(reinterpret_cast<const unsigned char*>(cp850.data()), cp850.size());
}

std::string lookup_cp850(const std::string& utf8) {
  std::string out;
  if (!cp850_from_utf8(utf8, Cp850Lack::kDrop, &out)) return {};
  return out;
}

bool lookup_word_from_typed(const std::string& typed, TextCoding coding, std::string* word, std::string* whole) {
  std::string cp850 = upper_az(trim_blanks(typed));
  if (coding == TextCoding::kUtf8 && !typed_word(typed, &cp850)) return false;
  *word = stored_spelling(cp850);
  if (whole) *whole = cp850;
  return true;
}

LookupResult dictionary_lookup(EntryIndex& index, char direction, const std::string& word,
                               const LookupOptions& options) {
  LookupResult result;
  result.direction = direction;
  result.word = word;
  if (word.empty()) return result;
  Answers answers(index, direction, &result);
  const std::string prefix = std::string(1, direction) + word;

  LookupAnswer exact;
  exact.match = MatchKind::kExact;
  std::vector<std::string> begin_spellings;  // other spellings that begin some entry, folded
  if (!options.strict) {
    // 1. The word as a headword, as typed and folded.
    answers.exact(word, exact);
    LookupAnswer folded;
    folded.match = MatchKind::kFolded;
    // One walk of the index serves both folded tiers: the spellings that
    // begin some entry with n and ñ taken as one; those that fold to the
    // word with ñ its own letter may be headwords.
    begin_spellings = answers.fold_spellings(word, false, true);
    const std::string own = accent_fold(word);
    for (const std::string& s : begin_spellings)
      if (accent_fold(s) == own) answers.exact(s, folded);

    // 2. Its lemmas, when it is no headword itself.
    if (result.answers.empty() && options.forms) {
      add_forms(answers, word, options.typed, &result);
    }
  }

  // 3. The entries that begin with the word, as typed, then folded.
  LookupAnswer begins;
  begins.match = MatchKind::kPrefix;
  std::size_t taken = 0;
  answers.scan(prefix, [&](const std::string& v) {
    if (entry_headword(v) == word && !options.strict) {
      answers.add(v, exact);  // the exact ones come first in the index as well
      return true;
    }
    if (taken >= options.prefix_limit) {
      result.prefix_more = true;
      return false;
    }
    if (answers.add(v, begins)) ++taken;
    return true;
  });
  if (options.strict) {
    for (LookupAnswer& a : result.answers) a.match = MatchKind::kPrefix;
    if (index.sound()) lookup_real_initials(index, &result.answers);
    return result;
  }
  LookupAnswer begins_folded = begins;
  begins_folded.as_typed = false;
  for (const std::string& s : begin_spellings)
    answers.scan(std::string(1, direction) + s, [&](const std::string& v) {
      answers.add(v, begins_folded);
      return true;
    });

  // 4. Near spellings, only when nothing was found.
  if (result.answers.empty() && !result.prefix_more && options.near && index.sound()) {
    const auto headwords = headwords_of(index, direction);
    for (const NearHeadword& h : headwords->nearest(word)) {
      LookupAnswer near;
      near.match = MatchKind::kNear;
      near.distance = h.distance;
      answers.exact(h.headword, near);
    }
  }
  if (index.sound()) lookup_real_initials(index, &result.answers);
  return result;
}

void lookup_forget_headwords() {
  std::lock_guard<std::mutex> hold(headwords_lock);
  headword_cache.clear();
}
