// The look-up on the installed dictionary (65,405 entries from dic.cmp):
//   return_*      the look-up a RETURN in zelbra makes (the index search of
//                 the plain list, then the look-up asked for what lies
//                 beyond it), for a word whose answers are the plain list
//                 (today: the index search alone) and for a form, a word
//                 with its accents left out and a slip, analysers loaded;
//   near_*        our near spellings against Hunspell's suggestions
//                 (libhunspell, hunspell-es) for the same Castilian slips,
//                 the time of one slip each.
// After the runs:
//   ratio return-plain  (plain-list RETURN now / the index search of today)
//   ratio near          (ours / Hunspell), with both engines' rank-1 share
//   the share of slips right in first place: slips of each kind people make
//     (a letter typed twice or left out, two swapped, a key beside, an
//     accent left out with one more slip), made of headwords by a random
//     generator with a fixed start, and a hand-made list of real Castilian
//     misspellings; beside Hunspell's first suggestion for the Castilian
//     ones
//   the share of real word forms answered: word types of the Castilian and
//     Asturian translations Debian ships (.mo files of /usr/share/locale/es
//     and /ast), sampled by a random generator with a fixed start, and of
//     slips of headwords made by one random edit the same way
//   zelbra's resident memory before and after both analysers are loaded.
//
// Right in first place, measured on the installed word list (15-core
// machine, January 2027), near spellings ranked by edit distance alone, then
// with the slips people make first among equals:
//   slips of a kind, castilian (750)   89.5 % -> 96.0 %  (Hunspell 59.9 %)
//   slips of a kind, asturian (750)    88.0 % -> 94.9 %
//   real castilian misspellings (89)   64.0 % -> 80.9 %  (Hunspell 58.4 %)
//   one random edit, castilian (200)   96.0 % -> 98.5 %  (Hunspell 70.0 %)
//   one random edit, asturian (200)    95.5 % -> 98.5 %
// The letters left out are the weakest kind (86 % castilian, 84 %
// asturian): a word one letter short is as near to words of its own length.
#include <benchmark/benchmark.h>
#include <hunspell/hunspell.hxx>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/accent_folding.h"
#include "dictionary/dictionary_table.h"
#include "dictionary/lookup.h"
#include "dictionary/table_entry_index.h"
#include "dictionary/word_forms.h"
#include "platform/cp850.h"
#include "tables/tables.h"

namespace fs = std::filesystem;

namespace {

fs::path root;
TableDesc dictionary;
FieldDesc entry_field;
std::unique_ptr<Hunspell> hunspell;

struct Slip {
  std::string typed;     // UTF-8, lower case
  std::string intended;  // the headword, CP850 as stored
};
std::vector<Slip> castilian_slips;
std::vector<Slip> asturian_slips;

std::string lower_utf8(const std::string& cp850) {
  std::string out;
  for (char c : cp850) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c);
  }
  return lookup_utf8(out);
}

// Full folding for comparing answers: accents, case and ñ.
std::string plain(const std::string& cp850) {
  std::string f = accent_fold(cp850);
  for (char& c : f)
    if (static_cast<unsigned char>(c) == 0xA5) c = 'N';
  return f;
}

LookupResult look(char direction, const std::string& typed_utf8, const LookupOptions& options = {}) {
  std::string word;
  lookup_word_from_typed(typed_utf8, TextCoding::kUtf8, &word);
  TableEntryIndex index(&entry_field);
  return dictionary_lookup(index, direction, word, options);
}

// The index search a RETURN has always made: the first entry not below the
// key, and whether it begins with it.
bool todays_search(const std::string& key) {
  Byte k[40];
  k[0] = static_cast<Byte>(key.size());
  std::memcpy(k + 1, key.data(), key.size());
  record_locate_string(&entry_field, k, locate_ge);
  if (table_status == 1) return false;
  ConstCountedString v = field_get_string(&entry_field);
  return v[0] >= key.size() && std::memcmp(v + 1, key.data(), key.size()) == 0;
}

// zelbra's RETURN: the index search, then the look-up with the plain list
// left to the index.
void zelbra_return(char direction, const std::string& typed) {
  std::string word;
  lookup_word_from_typed(typed, TextCoding::kUtf8, &word);
  benchmark::DoNotOptimize(todays_search(std::string(1, direction) + word));
  LookupOptions first;
  first.prefix_limit = 0;
  LookupResult r = look(direction, typed, first);
  if (!r.plain_list() && r.prefix_more) r = look(direction, typed);
  benchmark::DoNotOptimize(r.answers.size());
}

void BM_return_today_plain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(todays_search("ECASA"));
}
void BM_return_now_plain(benchmark::State& state) {
  for (auto _ : state) zelbra_return('E', "casa");
}
void BM_return_form(benchmark::State& state) {
  for (auto _ : state) zelbra_return('E', "cantábamos");
}
void BM_return_form_asturian(benchmark::State& state) {
  for (auto _ : state) zelbra_return('I', "tien");
}
void BM_return_folded(benchmark::State& state) {
  for (auto _ : state) zelbra_return('E', "cancion");
}
void BM_return_near(benchmark::State& state) {
  for (auto _ : state) zelbra_return('E', "perrro");
}

void BM_near_ours(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(look('E', castilian_slips[i].typed).answers.size());
    i = (i + 1) % castilian_slips.size();
  }
}
void BM_near_hunspell(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hunspell->suggest(castilian_slips[i].typed).size());
    i = (i + 1) % castilian_slips.size();
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
        seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

// ---- the samples -------------------------------------------------------

// Every headword of a direction, as stored, one a headword.
std::vector<std::string> headwords(char direction) {
  std::vector<std::string> out;
  TableEntryIndex index(&entry_field);
  std::string value;
  for (bool more = index.seek(std::string(1, direction), &value); more && value[0] == direction;
       more = index.next(&value)) {
    const std::string h = entry_headword(value);
    if (out.empty() || out.back() != h) out.push_back(h);
  }
  return out;
}

// One random edit of a word (Unicode characters): a letter dropped, one
// put in, one changed, or two neighbours swapped.
std::string random_edit(const std::string& utf8, std::mt19937& random) {
  std::u32string w;
  for (size_t i = 0; i < utf8.size();) {
    char32_t ch;
    const int n = utf8_decode(reinterpret_cast<const unsigned char*>(utf8.data()) + i, utf8.size() - i, &ch);
    if (n <= 0) return utf8;
    w.push_back(ch);
    i += static_cast<size_t>(n);
  }
  const std::u32string letters = U"abcdefghijklmnopqrstuvwxyzñ";
  std::uniform_int_distribution<size_t> pick_letter(0, letters.size() - 1);
  const int kind = std::uniform_int_distribution<int>(0, 3)(random);
  std::uniform_int_distribution<size_t> at(0, w.size() - 1);
  const size_t p = at(random);
  switch (kind) {
    case 0: w.erase(p, 1); break;
    case 1: w.insert(p, 1, letters[pick_letter(random)]); break;
    case 2: w[p] = letters[pick_letter(random)]; break;
    default:
      if (p + 1 < w.size()) std::swap(w[p], w[p + 1]); else if (p > 0) std::swap(w[p - 1], w[p]);
      break;
  }
  std::string out;
  for (char32_t ch : w) utf8_append(ch, out);
  return out;
}

// Slips of headwords of one letters-only shape that no tier but near
// spellings answers.
std::vector<Slip> make_slips(char direction, size_t count, unsigned start) {
  std::vector<std::string> words = headwords(direction);
  std::vector<Slip> out;
  std::mt19937 random(start);
  std::shuffle(words.begin(), words.end(), random);
  LookupOptions no_near;
  no_near.near = false;
  for (const std::string& h : words) {
    if (out.size() >= count) break;
    if (h.size() < 4 || h.find_first_of(" .-'0123456789") != std::string::npos) continue;
    const std::string typed = random_edit(lower_utf8(h), random);
    std::string word;
    lookup_word_from_typed(typed, TextCoding::kUtf8, &word);
    if (plain(word) == plain(h)) continue;
    if (!look(direction, typed, no_near).answers.empty()) continue;  // found by something else today
    out.push_back({typed, h});
  }
  return out;
}

// The msgstr texts of a .mo file.
std::vector<std::string> mo_translations(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> out;
  if (bytes.size() < 28) return out;
  const auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  if (word(0) != 0x950412de) return out;  // little-endian files only: those Debian ships here
  const uint32_t n = word(8), table = word(16);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t entry = table + 8u * i;
    if (entry + 8 > bytes.size()) break;
    const uint32_t length = word(entry), offset = word(entry + 4);
    if (static_cast<size_t>(offset) + length <= bytes.size()) out.push_back(bytes.substr(offset, length));
  }
  return out;
}

// The distinct lower-case words of the texts (letters only, 2 or more).
std::vector<std::string> word_types(const std::vector<std::string>& texts) {
  std::set<std::string> types;
  for (const std::string& t : texts) {
    std::string cp850;
    for (size_t i = 0; i <= t.size();) {
      char32_t ch = 0;
      int n = 1;
      if (i < t.size()) n = utf8_decode(reinterpret_cast<const unsigned char*>(t.data()) + i, t.size() - i, &ch);
      if (n <= 0) n = 1, ch = ' ';
      unsigned char code = 0;
      const bool letter = i < t.size() && unicode_to_cp850(ch, &code) &&
                          (std::isalpha(code) || (code >= 0x80 && accent_fold_byte(code) != code));
      if (letter) {
        cp850.push_back(static_cast<char>(code));
      } else {
        if (cp850.size() >= 2 && cp850.size() <= 15) types.insert(lower_utf8(cp850));
        cp850.clear();
      }
      i += static_cast<size_t>(n);
    }
  }
  return {types.begin(), types.end()};
}

struct FormShare {
  size_t sampled = 0, held = 0, answered_held = 0, today_held = 0, answered_any = 0;
};

// For word types of one language: whether the dictionary holds the word or
// one of its lemmas; whether look answers that entry (exact, folded or
// form), and whether today's prefix list held the word's own entry.
FormShare form_share(char direction, const std::vector<std::string>& types) {
  FormShare s;
  const Language language = headword_language(direction);
  LookupOptions no_near;
  no_near.near = false;
  for (const std::string& t : types) {
    ++s.sampled;
    std::string word;
    lookup_word_from_typed(t, TextCoding::kUtf8, &word);
    std::set<std::string> wanted = {plain(word)};
    for (const WordReading& r : word_readings(language, t)) {
      std::string lemma;
      lookup_word_from_typed(r.lemma, TextCoding::kUtf8, &lemma);
      wanted.insert(plain(lemma));
    }
    const auto has_wanted = [&](const LookupResult& r, bool own_tiers_only) {
      for (const LookupAnswer& a : r.answers) {
        if (own_tiers_only && a.match != MatchKind::kExact && a.match != MatchKind::kFolded && a.match != MatchKind::kForm)
          continue;
        if (wanted.count(plain(entry_headword(a.value)))) return true;
      }
      return false;
    };
    // Held: some wanted headword has an entry.
    bool held = false;
    for (const std::string& w : wanted) {
      TableEntryIndex index(&entry_field);
      LookupOptions exact_only;
      exact_only.forms = false;
      exact_only.near = false;
      exact_only.prefix_limit = 0;
      const LookupResult r = dictionary_lookup(index, direction, w, exact_only);
      for (const LookupAnswer& a : r.answers) held = held || plain(entry_headword(a.value)) == w;
    }
    const LookupResult now = look(direction, t, no_near);
    const bool answered = has_wanted(now, true);
    LookupOptions today;
    today.strict = true;
    const bool before = has_wanted(look(direction, t, today), false) &&
                        [&] {
                          const LookupResult r = look(direction, t, today);
                          for (const LookupAnswer& a : r.answers)
                            if (plain(entry_headword(a.value)) == plain(word)) return true;
                          return false;
                        }();
    if (answered) ++s.answered_any;
    if (held) {
      ++s.held;
      if (answered) ++s.answered_held;
      if (before) ++s.today_held;
    }
  }
  return s;
}

std::vector<std::string> sample_types(const char* locale, size_t count, unsigned start, size_t* files) {
  std::vector<std::string> texts;
  *files = 0;
  const fs::path dir = fs::path("/usr/share/locale") / locale / "LC_MESSAGES";
  std::error_code ec;
  std::vector<fs::path> mos;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".mo") mos.push_back(e.path());
  std::sort(mos.begin(), mos.end());
  for (const fs::path& p : mos) {
    const auto t = mo_translations(p);
    texts.insert(texts.end(), t.begin(), t.end());
    ++*files;
  }
  std::vector<std::string> types = word_types(texts);
  std::mt19937 random(start);
  std::shuffle(types.begin(), types.end(), random);
  if (types.size() > count) types.resize(count);
  return types;
}

double percent(size_t part, size_t whole) { return whole ? 100.0 * static_cast<double>(part) / whole : 0; }

// Rank-1 and top-10 shares of our near spellings, and Hunspell's rank 1.
void slip_shares(const std::vector<Slip>& slips, char direction, bool with_hunspell) {
  size_t ours_first = 0, ours_offered = 0, theirs_first = 0;
  for (const Slip& s : slips) {
    const LookupResult r = look(direction, s.typed);
    bool first = true;
    for (const LookupAnswer& a : r.answers) {
      if (a.match != MatchKind::kNear) continue;
      const bool hit = plain(entry_headword(a.value)) == plain(s.intended);
      if (hit && first) ++ours_first;
      if (hit) {
        ++ours_offered;
        break;
      }
      if (plain(entry_headword(a.value)) != plain(entry_headword(r.answers.front().value))) first = false;
    }
    if (with_hunspell) {
      const auto suggestions = hunspell->suggest(s.typed);
      std::string first_suggestion;
      if (!suggestions.empty()) lookup_word_from_typed(suggestions.front(), TextCoding::kUtf8, &first_suggestion);
      if (!suggestions.empty() && plain(first_suggestion) == plain(s.intended)) ++theirs_first;
    }
  }
  std::printf("slips %s: %zu, ours rank-1 %.1f %%, ours among the 10 %.1f %%", direction == 'E' ? "castilian" : "asturian",
              slips.size(), percent(ours_first, slips.size()), percent(ours_offered, slips.size()));
  if (with_hunspell) std::printf(", hunspell rank-1 %.1f %%", percent(theirs_first, slips.size()));
  std::printf("\n");
}

// ---- slips of each kind, and real slips --------------------------------------

// The kinds of slip people make, each made of a headword by a random
// generator with a fixed start: the sample was never looked at while the
// ranking was made.
enum class SlipKind { kTypedTwice, kLeftOut, kSwapped, kKeyBeside, kAccentLeftOut };
constexpr struct {
  SlipKind kind;
  const char* name;
} kSlipKinds[] = {{SlipKind::kTypedTwice, "typed twice"},
                  {SlipKind::kLeftOut, "left out"},
                  {SlipKind::kSwapped, "swapped"},
                  {SlipKind::kKeyBeside, "key beside"},
                  {SlipKind::kAccentLeftOut, "accent left out"}};

// The keys around each letter of a Castilian keyboard (the bench's own
// table, apart from the ranking's).
const std::map<char32_t, std::u32string>& keys_beside() {
  static const std::map<char32_t, std::u32string> table = {
      {U'q', U"wa"},    {U'w', U"qeas"},  {U'e', U"wrsd"},  {U'r', U"etdf"},   {U't', U"ryfg"},
      {U'y', U"tugh"},  {U'u', U"yihj"},  {U'i', U"uojk"},  {U'o', U"ipkl"},   {U'p', U"olñ"},
      {U'a', U"qwsz"},  {U's', U"awedzx"}, {U'd', U"serfxc"}, {U'f', U"drtgcv"}, {U'g', U"ftyhvb"},
      {U'h', U"gyujbn"}, {U'j', U"huiknm"}, {U'k', U"jiolm"}, {U'l', U"kopñ"},  {U'ñ', U"plk"},
      {U'z', U"asx"},   {U'x', U"zsdc"},  {U'c', U"xdfv"},  {U'v', U"cfgb"},   {U'b', U"vghn"},
      {U'n', U"bhjm"},  {U'm', U"njk"},
  };
  return table;
}

std::u32string characters(const std::string& utf8) {
  std::u32string w;
  for (size_t i = 0; i < utf8.size();) {
    char32_t ch;
    const int n = utf8_decode(reinterpret_cast<const unsigned char*>(utf8.data()) + i, utf8.size() - i, &ch);
    if (n <= 0) return {};
    w.push_back(ch);
    i += static_cast<size_t>(n);
  }
  return w;
}

std::string utf8_of(const std::u32string& w) {
  std::string out;
  for (char32_t ch : w) utf8_append(ch, out);
  return out;
}

// The plain letter of an accented small letter, or 0.
char32_t plain_letter(char32_t ch) {
  static const std::map<char32_t, char32_t> plain_of = {{U'á', U'a'}, {U'é', U'e'}, {U'í', U'i'}, {U'ó', U'o'},
                                                         {U'ú', U'u'}, {U'ü', U'u'}, {U'ñ', U'n'}};
  const auto it = plain_of.find(ch);
  return it == plain_of.end() ? 0 : it->second;
}

// One slip of the kind in a word, or "" where the word allows none.
std::string slip_of_kind(const std::u32string& word, SlipKind kind, std::mt19937& random) {
  std::u32string w = word;
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  switch (kind) {
    case SlipKind::kTypedTwice: {
      const size_t p = pick(w.size());
      w.insert(p, 1, w[p]);
      break;
    }
    case SlipKind::kLeftOut: w.erase(pick(w.size()), 1); break;
    case SlipKind::kSwapped: {
      const size_t p = pick(w.size() - 1);
      if (w[p] == w[p + 1]) return "";
      std::swap(w[p], w[p + 1]);
      break;
    }
    case SlipKind::kKeyBeside: {
      const size_t p = pick(w.size());
      const auto it = keys_beside().find(plain_letter(w[p]) ? plain_letter(w[p]) : w[p]);
      if (it == keys_beside().end()) return "";
      w[p] = it->second[pick(it->second.size())];
      break;
    }
    case SlipKind::kAccentLeftOut: {
      // The accent left out, and one more slip of another kind: the accent
      // alone is found with the accents folded.
      std::vector<size_t> accented;
      for (size_t i = 0; i < w.size(); ++i)
        if (plain_letter(w[i])) accented.push_back(i);
      if (accented.empty()) return "";
      const size_t p = accented[pick(accented.size())];
      w[p] = plain_letter(w[p]);
      return slip_of_kind(w, kSlipKinds[pick(4)].kind, random);
    }
  }
  return utf8_of(w);
}

// True when the typed text is itself the spelling of some headword (then it
// is no slip the dictionary could tell).
bool spells_a_headword(char direction, const std::string& typed) {
  std::string word;
  lookup_word_from_typed(typed, TextCoding::kUtf8, &word);
  LookupOptions own;
  own.forms = false;
  own.near = false;
  own.prefix_limit = 0;
  TableEntryIndex index(&entry_field);
  for (const LookupAnswer& a : dictionary_lookup(index, direction, word, own).answers)
    if (plain(entry_headword(a.value)) == plain(word)) return true;
  return false;
}

struct RankShare {
  size_t slips = 0, first = 0;        // the whole look-up: its first answer is the word meant
  size_t near_slips = 0, near_first = 0;  // those that only near spellings answer
  size_t hunspell_first = 0;
};

void rank_slip(char direction, const std::string& typed, const std::string& intended, RankShare* s,
               bool with_hunspell) {
  ++s->slips;
  const LookupResult r = look(direction, typed);
  const bool first = !r.answers.empty() && plain(entry_headword(r.answers.front().value)) == plain(intended);
  if (first) ++s->first;
  LookupOptions no_near;
  no_near.near = false;
  if (look(direction, typed, no_near).answers.empty()) {
    ++s->near_slips;
    if (first) ++s->near_first;
  }
  if (with_hunspell) {
    const auto suggestions = hunspell->suggest(typed);
    std::string suggested;
    if (!suggestions.empty()) lookup_word_from_typed(suggestions.front(), TextCoding::kUtf8, &suggested);
    if (!suggestions.empty() && plain(suggested) == plain(intended)) ++s->hunspell_first;
  }
}

void print_share(const char* what, const RankShare& s, bool with_hunspell) {
  std::printf("%s: %zu slips, right in first place %.1f %%; of the %zu only near spellings answer %.1f %%", what,
              s.slips, percent(s.first, s.slips), s.near_slips, percent(s.near_first, s.near_slips));
  if (with_hunspell) std::printf("; hunspell first %.1f %%", percent(s.hunspell_first, s.slips));
  std::printf("\n");
}

// Slips of each kind in headwords of four letters or more.
void slip_kind_shares(char direction, unsigned start, size_t per_kind) {
  const std::vector<std::string> all = headwords(direction);
  RankShare total;
  for (const auto& k : kSlipKinds) {
    std::vector<std::string> words = all;
    std::mt19937 random(start + static_cast<unsigned>(k.kind));
    std::shuffle(words.begin(), words.end(), random);
    RankShare s;
    for (const std::string& h : words) {
      if (s.slips >= per_kind) break;
      if (h.size() < 4 || h.find_first_of(" .-'0123456789") != std::string::npos) continue;
      const std::u32string w = characters(lower_utf8(h));
      if (w.size() < 4) continue;
      const std::string typed = slip_of_kind(w, k.kind, random);
      if (typed.empty() || spells_a_headword(direction, typed)) continue;
      rank_slip(direction, typed, h, &s, direction == 'E');
    }
    const std::string what = std::string("slips of a kind ") + (direction == 'E' ? "castilian" : "asturian") + ", " + k.name;
    print_share(what.c_str(), s, direction == 'E');
    total.slips += s.slips;
    total.first += s.first;
    total.near_slips += s.near_slips;
    total.near_first += s.near_first;
    total.hunspell_first += s.hunspell_first;
  }
  const std::string what = std::string("slips of a kind ") + (direction == 'E' ? "castilian" : "asturian") + ", all";
  print_share(what.c_str(), total, direction == 'E');
}

// Castilian words as people misspell them: the letters of one sound (b and
// v, c, s and z, g and j, ll and y, x and s), the silent h, a tilde or a
// letter left out, and slips of the fingers.
constexpr struct {
  const char* typed;
  const char* meant;
} kRealSlips[] = {
    {"aver", "haber"},          {"haver", "haber"},          {"aora", "ahora"},          {"yevar", "llevar"},
    {"llebar", "llevar"},       {"escrivir", "escribir"},    {"cerbeza", "cerveza"},     {"serveza", "cerveza"},
    {"sapato", "zapato"},       {"girafa", "jirafa"},        {"jente", "gente"},         {"exelente", "excelente"},
    {"nebera", "nevera"},       {"vicicleta", "bicicleta"},  {"bisicleta", "bicicleta"}, {"ospital", "hospital"},
    {"uevo", "huevo"},          {"qeso", "queso"},           {"keso", "queso"},          {"cabayo", "caballo"},
    {"cavallo", "caballo"},     {"ayier", "ayer"},           {"toavia", "todavía"},      {"tanbien", "también"},
    {"bentana", "ventana"},     {"iglecia", "iglesia"},      {"exsamen", "examen"},      {"desalluno", "desayuno"},
    {"cosina", "cocina"},       {"cozina", "cocina"},        {"corason", "corazón"},     {"lapis", "lápiz"},
    {"vezes", "veces"},         {"weno", "bueno"},           {"direcion", "dirección"},  {"exato", "exacto"},
    {"garage", "garaje"},       {"viage", "viaje"},          {"siudad", "ciudad"},       {"estraño", "extraño"},
    {"kiza", "quizá"},          {"ahorar", "ahorrar"},       {"aorrar", "ahorrar"},      {"sanahoria", "zanahoria"},
    {"zanaoria", "zanahoria"},  {"almoada", "almohada"},     {"elado", "helado"},        {"ermano", "hermano"},
    {"ombre", "hombre"},        {"imbierno", "invierno"},    {"inbierno", "invierno"},   {"embidia", "envidia"},
    {"canbiar", "cambiar"},     {"sienpre", "siempre"},      {"bibloteca", "biblioteca"}, {"berdad", "verdad"},
    {"bivir", "vivir"},         {"juebes", "jueves"},        {"nuebo", "nuevo"},         {"yuvia", "lluvia"},
    {"yave", "llave"},          {"llabe", "llave"},          {"sebolla", "cebolla"},     {"ceboya", "cebolla"},
    {"ocacion", "ocasión"},     {"graicas", "gracias"},      {"porqeu", "porque"},       {"tambein", "también"},
    {"dinreo", "dinero"},       {"ocmo", "como"},            {"librp", "libro"},         {"trabaho", "trabajo"},
    {"trabjar", "trabajar"},    {"hoal", "hola"},            {"mudno", "mundo"},         {"cassa", "casa"},
    {"perrro", "perro"},        {"escuala", "escuela"},      {"ezcuela", "escuela"},     {"nesesario", "necesario"},
    {"nesecitar", "necesitar"}, {"acer", "hacer"},           {"aser", "hacer"},          {"abia", "había"},
    {"deve", "deber"},          {"llendo", "yendo"},         {"boi", "voy"},             {"haci", "así"},
    {"asta", "hasta"},          {"enpezar", "empezar"},      {"conbersar", "conversar"}, {"savado", "sábado"},
    {"pajaro", "pájaro"},       {"arbl", "árbol"},           {"telefnoo", "teléfono"},   {"conputadora", "computadora"},
};

void real_slip_shares() {
  RankShare s;
  size_t left = 0;
  for (const auto& slip : kRealSlips) {
    if (!spells_a_headword('E', slip.meant) || spells_a_headword('E', slip.typed)) {
      ++left;
      continue;
    }
    std::string meant;
    lookup_word_from_typed(slip.meant, TextCoding::kUtf8, &meant);
    rank_slip('E', slip.typed, meant, &s, true);
  }
  print_share("real slips castilian", s, true);
  std::printf("real slips castilian: %zu left out (the word meant is no headword, or the slip spells one)\n", left);
}

// The resident memory (kB) of a process.
long resident_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Reads what the program writes until it has been quiet for a while.
void settle(int fd) {
  char buffer[65536];
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval wait{0, 300000};
    if (select(fd + 1, &set, nullptr, nullptr, &wait) <= 0) return;
    if (read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

// zelbra on a pseudo-terminal in the bench's dictionary directory: its
// resident memory at the main screen, then after a Castilian and an
// Asturian form have been looked up (both analysers loaded).
void zelbra_memory() {
  winsize size{25, 80, 0, 0};
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
  if (pid < 0) return;
  if (pid == 0) {
    if (chdir(root.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    const std::string zelbra = std::string(DIC_BIN_DIR) + "/zelbra";
    execl(zelbra.c_str(), "zelbra", static_cast<char*>(nullptr));
    _exit(127);
  }
  settle(fd);
  const long at_start = resident_kb(pid);
  // Each key alone, so that an Esc is not read as the start of a sequence.
  for (const char* keys : {"cant\xc3\xa1" "bamos\r", "\x1b", "\t", "tien\r", "\x1b"}) {
    if (write(fd, keys, std::strlen(keys)) < 0) break;
    settle(fd);
  }
  const long loaded = resident_kb(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(fd);
  std::printf("zelbra resident memory: %ld kB at the main screen, %ld kB with both analysers loaded\n", at_start,
              loaded);
}

}  // namespace

BENCHMARK(BM_return_today_plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_return_now_plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_return_form)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_return_form_asturian)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_return_folded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_return_near)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_near_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_near_hunspell)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  root = fs::temp_directory_path() / ("dic-lookup-bench-" + std::to_string(getpid()));
  fs::create_directories(root);
  fs::copy_file(fs::path(DIC_BIN_DIR) / "DIC.PAN", root / "DIC.PAN");
  const std::string install = "cd '" + root.string() + "' && '" DIC_BIN_DIR "/descom' '" DIC_BIN_DIR "/dic.cmp' >/dev/null 2>&1";
  if (std::system(install.c_str()) != 0) {
    std::fprintf(stderr, "lookup_bench: descom could not install the dictionary\n");
    return 1;
  }
  fs::current_path(root);
  dictionary_table_declare(&dictionary, &entry_field, kEntryIndexed);
  table_list = &dictionary;
  field_list = &entry_field;
  table_use(&dictionary, string_from_text(kDictionaryName));
  std::string why;
  if (!word_forms_available(Language::kCastilian, &why) || !word_forms_available(Language::kAsturian, &why)) {
    std::fprintf(stderr, "lookup_bench: %s\n", why.c_str());
    return 1;
  }
  hunspell = std::make_unique<Hunspell>("/usr/share/hunspell/es_ES.aff", "/usr/share/hunspell/es_ES.dic");
  castilian_slips = make_slips('E', 200, 20261225);
  asturian_slips = make_slips('I', 200, 20261226);
  look('E', "perrro");  // the near spellings' headwords, read once
  look('I', "perrru");

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto ratio = [&](const char* name, const char* ours, const char* theirs) {
    const auto a = reporter.seconds.find(ours), b = reporter.seconds.find(theirs);
    if (a != reporter.seconds.end() && b != reporter.seconds.end() && b->second > 0)
      std::printf("ratio %s %.3f\n", name, a->second / b->second);
  };
  ratio("return-plain", "BM_return_now_plain", "BM_return_today_plain");
  ratio("near", "BM_near_ours", "BM_near_hunspell");
  slip_shares(castilian_slips, 'E', true);
  slip_shares(asturian_slips, 'I', false);
  slip_kind_shares('E', 20270105, 150);
  slip_kind_shares('I', 20270106, 150);
  real_slip_shares();
  for (const auto& [locale, direction, start] :
       std::vector<std::tuple<const char*, char, unsigned>>{{"es", 'E', 1u}, {"ast", 'I', 2u}}) {
    size_t files = 0;
    const std::vector<std::string> types = sample_types(locale, 600, start, &files);
    const FormShare s = form_share(direction, types);
    std::printf("word forms %s (%zu .mo files): %zu types; the word or a lemma held %zu; of those answered "
                "%.1f %% (by the entries that begin with the word as typed: %.1f %%); of all types answered %.1f %%\n",
                locale, files, s.sampled, s.held, percent(s.answered_held, s.held), percent(s.today_held, s.held),
                percent(s.answered_any, s.sampled));
  }
  table_close(&dictionary);  // zelbra wants the dictionary to itself
  zelbra_memory();
  fs::remove_all(root);
  return 0;
}
