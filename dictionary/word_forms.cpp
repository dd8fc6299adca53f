// The analysers and generators of apertium-spa-ast, each loaded at its
// first use and run through dictionary/transducer.h.
#include "dictionary/word_forms.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "dictionary/entry_value.h"
#include "dictionary/transducer.h"

namespace {

constexpr char kDefaultDataDir[] = "/usr/share/apertium/apertium-spa-ast";
constexpr char kPackage[] = "apertium-spa-ast";

std::string data_dir() {
  const char* dir = std::getenv("DIC_WORD_FORMS_DIR");
  // A variable that is set but empty counts as unset.
  return dir && *dir ? dir : kDefaultDataDir;
}

enum class Role { kAnalyser, kGenerator };

// One transducer, loaded at its first use.
struct WordMachine {
  WordMachine(const char* file_name, Role machine_role) : file(file_name), role(machine_role) {}
  const char* file;
  Role role;
  std::once_flag loaded;
  std::mutex busy;
  WordTransducer* machine = nullptr;  // null when the file could not be read
  std::atomic<bool> ready{false};     // loaded, and sound
  std::string problem;

  bool load() {
    std::call_once(loaded, [this] {
      const std::string path = data_dir() + "/" + file;
      std::string why;
      machine = transducer_load(path, role == Role::kGenerator, &why);
      if (machine == nullptr) {
        problem = "word forms are off: " + why;
        // A missing or unreadable file comes with its package.
        if (why.find(path) != std::string::npos) problem += std::string(" (Debian package ") + kPackage + ")";
      }
      ready = machine != nullptr;
    });
    return machine != nullptr;
  }

  // The transducer's output for one input text, UTF-8.
  std::string run(const std::string& input) {
    if (!load()) return {};
    std::lock_guard<std::mutex> hold(busy);
    return transducer_run(machine, input);
  }
};

WordMachine& transducer(Language language, Role role) {
  static WordMachine castilian_analyser{"spa-ast.automorf.bin", Role::kAnalyser};
  static WordMachine asturian_analyser{"ast-spa.automorf.bin", Role::kAnalyser};
  static WordMachine castilian_generator{"ast-spa.autogen.bin", Role::kGenerator};
  static WordMachine asturian_generator{"spa-ast.autogen.bin", Role::kGenerator};
  if (language == Language::kCastilian) return role == Role::kAnalyser ? castilian_analyser : castilian_generator;
  return role == Role::kAnalyser ? asturian_analyser : asturian_generator;
}

// Lower case for the analyser: A-Z and the capitals of Latin-1.
std::string lower_utf8(const std::string& word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c + 32));
    } else if (c == 0xC3 && i + 1 < word.size()) {
      unsigned char next = static_cast<unsigned char>(word[i + 1]);
      // The second byte of À to Þ is 80 to 9E, and its small letter lies 20 hex higher: Ñ is C3 91
      // and becomes ñ, C3 B1. 97 is the multiplication sign, which has no small form. The result
      // always has the length of the input.
      if (next >= 0x80 && next <= 0x9E && next != 0x97) next = static_cast<unsigned char>(next + 0x20);
      out.push_back(static_cast<char>(c));
      out.push_back(static_cast<char>(next));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The first tag of a reading ("vblex" of "<vblex><inf>").
std::string first_tag(const std::string& tags) {
  const size_t end = tags.find('>');
  return tags.size() > 2 && tags[0] == '<' && end != std::string::npos ? tags.substr(1, end - 1) : std::string();
}

// The angle brackets are part of the search, so "m" is not found in "<mf>".
bool has_tag(const std::string& tags, const char* tag) {
  return tags.find(std::string("<") + tag + ">") != std::string::npos;
}

bool is_verb(const std::string& pos) {
  return pos == "vblex" || pos == "vbser" || pos == "vbhaver" || pos == "vbmod";
}

// The rows of a part of speech, given one reading of the lemma itself.
std::vector<std::string> paradigm(const std::string& reading_tags) {
  // Verbs, nouns and adjectives have rows; for any other part of speech the list stays empty.
  const std::string pos = first_tag(reading_tags);
  std::vector<std::string> rows;
  const std::string head = "<" + pos + ">";
  if (is_verb(pos)) {
    rows = {head + "<inf>", head + "<ger>", head + "<pp><m><sg>"};
    // Number is the outer loop and person the inner one, so a tense runs through its three
    // singular persons before the plural ones, although the tags name the person first. Seven
    // tenses of six rows, the three rows above and the two imperatives make 47.
    for (const char* tense : {"pri", "pii", "ifi", "fti", "cni", "prs", "pis"})
      for (const char* number : {"sg", "pl"})
        for (const char* person : {"p1", "p2", "p3"})
          rows.push_back(head + "<" + tense + "><" + person + "><" + number + ">");
    for (const char* imperative : {"<p2><sg>", "<p2><pl>"}) rows.push_back(head + "<imp>" + imperative);
  } else if (pos == "n") {
    // A noun gets rows in the gender of its reading only, and counts as masculine when the reading
    // names neither mf nor f.
    const char* gender = has_tag(reading_tags, "mf") ? "mf" : has_tag(reading_tags, "f") ? "f" : "m";
    for (const char* number : {"sg", "pl"}) rows.push_back(head + "<" + gender + "><" + number + ">");
  } else if (pos == "adj") {
    if (has_tag(reading_tags, "mf")) {
      for (const char* number : {"sg", "pl"}) rows.push_back(head + "<mf><" + number + ">");
    } else {
      for (const char* number : {"sg", "pl"})
        for (const char* gender : {"m", "f"}) rows.push_back(head + "<" + gender + "><" + number + ">");
      // The neuter row comes only when the reading handed in carries the tag: five rows then, else
      // four.
      if (has_tag(reading_tags, "nt")) rows.push_back(head + "<nt><sg>");
    }
  }
  return rows;
}

struct TagWords {
  const char* tag;
  const char* english;
  const char* asturian;
};

// Each tag may stand here only once: reading_in_words does not stop at a match and would word a
// repeated tag twice.
constexpr TagWords kTagWords[] = {
    {"vblex", "verb", "verbu"},
    {"vbser", "verb", "verbu"},
    {"vbhaver", "verb", "verbu"},
    {"vbmod", "verb", "verbu"},
    {"n", "noun", "sustantivu"},
    {"np", "proper noun", "nome propiu"},
    {"adj", "adjective", "axetivu"},
    {"adv", "adverb", "alverbiu"},
    {"pr", "preposition", "preposición"},
    {"prn", "pronoun", "pronome"},
    {"det", "determiner", "determinante"},
    {"num", "numeral", "numberal"},
    {"cnjcoo", "conjunction", "conxunción"},
    {"cnjsub", "conjunction", "conxunción"},
    {"ij", "interjection", "interxección"},
    {"inf", "infinitive", "infinitivu"},
    {"ger", "gerund", "xerundiu"},
    {"pp", "participle", "participiu"},
    {"pri", "present indicative", "presente d'indicativu"},
    {"pii", "imperfect indicative", "pretéritu imperfeutu d'indicativu"},
    {"ifi", "preterite", "pretéritu indefiníu"},
    {"fti", "future", "futuru"},
    {"cni", "conditional", "condicional"},
    {"prs", "present subjunctive", "presente de suxuntivu"},
    {"pis", "imperfect subjunctive", "pretéritu imperfeutu de suxuntivu"},
    {"fts", "future subjunctive", "futuru de suxuntivu"},
    {"imp", "imperative", "imperativu"},
    {"p1", "1st person", "1ª persona"},
    {"p2", "2nd person", "2ª persona"},
    {"p3", "3rd person", "3ª persona"},
    {"m", "masculine", "masculín"},
    {"f", "feminine", "femenín"},
    {"nt", "neuter", "neutru"},
    {"mf", "masculine and feminine", "masculín y femenín"},
    {"sg", "singular", "singular"},
    {"pl", "plural", "plural"},
    {"sp", "singular and plural", "singular y plural"},
};

}  // namespace

// Any direction other than kDirectionAsturian counts as Castilian.
Language headword_language(char direction) { return direction == kDirectionAsturian ? Language::kAsturian : Language::kCastilian; }

Language other_language(Language language) {
  return language == Language::kCastilian ? Language::kAsturian : Language::kCastilian;
}

bool word_analysis_available(Language language, std::string* why) {
  WordMachine& t = transducer(language, Role::kAnalyser);
  if (t.load()) return true;
  if (why) *why = t.problem;
  return false;
}

bool word_analysis_loaded(Language language) { return transducer(language, Role::kAnalyser).ready; }

bool word_forms_available(Language language, std::string* why) {
  // The analyser is tried first, so when both files fail *why tells of the analyser. why may be
  // null, and it is left alone on success.
  for (Role role : {Role::kAnalyser, Role::kGenerator}) {
    WordMachine& t = transducer(language, role);
    if (!t.load()) {
      if (why) *why = t.problem;
      return false;
    }
  }
  return true;
}

namespace {

bool unreadable(const std::string& word) {
  return word.empty() || word.find_first_of(" \t^$/<>[]{}\\@*#+\n") != std::string::npos;
}

// The readings of one line of the analyser's output, the analysis of form:
// ^form/lemma<tags>/lemma<tags>$; an unknown word is ^form/*form$.  Added
// to *readings unless there already.
void take_readings(const std::string& line, const std::string& form, std::vector<WordReading>* readings) {
  const size_t begin = line.find('^');
  const size_t end = line.find('$', begin == std::string::npos ? 0 : begin);
  if (begin == std::string::npos || end == std::string::npos) return;
  if (line.find('^', end) != std::string::npos) return;  // the analyser read the word as more than one
  const std::string unit = line.substr(begin + 1, end - begin - 1);
  size_t at = unit.find('/');
  if (unit.substr(0, at) != form) return;
  while (at != std::string::npos) {
    const size_t next = unit.find('/', at + 1);
    std::string analysis = unit.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    if (analysis.empty() || analysis[0] == '*') continue;
    analysis = analysis.substr(0, analysis.find('+'));  // the clitics joined to it
    const size_t tags = analysis.find('<');
    if (tags == 0 || tags == std::string::npos) continue;
    WordReading r{analysis.substr(0, tags), analysis.substr(tags), form};
    if (r.lemma.find_first_of(" #") != std::string::npos) continue;  // a word group
    bool seen = false;
    for (const WordReading& o : *readings) seen = seen || (o.lemma == r.lemma && o.tags == r.tags);
    if (!seen) readings->push_back(r);
  }
}

// The readings of each of forms (lower case), in their order: the analyser
// reads a batch of them at a time, one a line, and answers one line each.
std::vector<WordReading> readings_of(Language language, const std::vector<std::string>& forms) {
  // A batch's answer stays well inside the transducer's output buffer.
  constexpr size_t kBatch = 12;
  std::vector<WordReading> readings;
  for (size_t first = 0; first < forms.size(); first += kBatch) {
    const size_t last = std::min(forms.size(), first + kBatch);
    std::string input;
    for (size_t i = first; i < last; ++i) input += forms[i] + "\n";
    const std::string text = transducer(language, Role::kAnalyser).run(input);
    size_t at = 0;
    for (size_t i = first; i < last && at < text.size(); ++i) {
      const size_t end = text.find('\n', at);
      take_readings(text.substr(at, end == std::string::npos ? std::string::npos : end - at), forms[i], &readings);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return readings;
}

// The UTF-8 sequences of the plain vowels and of their acute accents, and
// of the other letters a writer may leave plain.
struct Restoring {
  char plain;
  const char* restored;
};
constexpr Restoring kAcutes[] = {
    {'a', "\xC3\xA1"}, {'e', "\xC3\xA9"}, {'i', "\xC3\xAD"}, {'o', "\xC3\xB3"}, {'u', "\xC3\xBA"},
};
constexpr Restoring kEnye{'n', "\xC3\xB1"};
constexpr Restoring kDiaeresis{'u', "\xC3\xBC"};

bool holds_any(const std::string& word, const char* const* sequences, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (word.find(sequences[i]) != std::string::npos) return true;
  return false;
}

// Each spelling of word with one of `letters` made `restored` at one place.
void restore_one(const std::vector<std::string>& from, const Restoring* letters, size_t count,
                 std::vector<std::string>* out) {
  for (const std::string& w : from)
    for (size_t at = 0; at < w.size(); ++at)
      for (size_t l = 0; l < count; ++l)
        if (w[at] == letters[l].plain) out->push_back(w.substr(0, at) + letters[l].restored + w.substr(at + 1));
}

}  // namespace

std::vector<std::string> restored_spellings(const std::string& word) {
  // A word of either language bears one acute accent at most, and rarely
  // more than one ñ or ü: each letter the word lacks is put at each place
  // it may stand, alone and with the others.
  static const char* const acutes[] = {"\xC3\xA1", "\xC3\xA9", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA"};
  static const char* const enye[] = {"\xC3\xB1"};
  static const char* const diaeresis[] = {"\xC3\xBC"};
  std::vector<std::string> spellings{word};
  if (!holds_any(word, acutes, 5)) restore_one(std::vector<std::string>(spellings), kAcutes, 5, &spellings);
  if (!holds_any(word, enye, 1)) restore_one(std::vector<std::string>(spellings), &kEnye, 1, &spellings);
  if (!holds_any(word, diaeresis, 1)) restore_one(std::vector<std::string>(spellings), &kDiaeresis, 1, &spellings);
  spellings.erase(spellings.begin());
  // A spelling met twice (two places give one) is kept once.
  std::vector<std::string> out;
  for (std::string& s : spellings)
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  return out;
}

std::vector<WordReading> word_readings(Language language, const std::string& word) {
  if (unreadable(word)) return {};
  return readings_of(language, {lower_utf8(word)});
}

std::vector<WordReading> word_readings_restored(Language language, const std::vector<std::string>& words) {
  return readings_of(language, analysed_spellings(words));
}

std::vector<std::string> analysed_spellings(const std::vector<std::string>& words) {
  std::vector<std::string> forms;
  const auto add = [&forms](std::string f) {
    if (std::find(forms.begin(), forms.end(), f) == forms.end()) forms.push_back(std::move(f));
  };
  for (const std::string& w : words)
    if (!unreadable(w)) add(lower_utf8(w));
  const size_t given = forms.size();
  for (size_t i = 0; i < given; ++i)
    for (std::string& r : restored_spellings(forms[i])) add(std::move(r));
  return forms;
}

std::string lemma_spelling(Language language, const std::string& word) {
  const std::string lower = lower_utf8(word);
  if (unreadable(lower)) return lower;
  // The word itself first, then the spellings in their order.
  for (const WordReading& r : readings_of(language, {lower}))
    if (r.lemma == lower) return lower;
  std::vector<std::string> forms = restored_spellings(lower);
  const std::vector<WordReading> readings = readings_of(language, forms);
  for (const std::string& f : forms)
    for (const WordReading& r : readings)
      if (r.form == f && r.lemma == f) return f;
  return lower;
}

// Builds one unit such as "^cantar<vblex><pri><p1><sg>$" and lets the generator turn it into the
// form. The lemma is lower-cased first, while the tags go in exactly as given. A blank in the
// lemma is allowed here, unlike in word_readings.
std::string word_form(Language language, const std::string& lemma, const std::string& tags) {
  if (lemma.empty() || lemma.find_first_of("^$/<>[]{}\\@*#+\n") != std::string::npos) return {};
  std::string text = transducer(language, Role::kGenerator).run("^" + lower_utf8(lemma) + tags + "$");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // The generator marks what it cannot make with signs such as #, and a single mark discards the
  // whole answer: callers get a full form or an empty string.
  if (text.empty() || text.find_first_of("#*@<") != std::string::npos) return {};
  std::string form;
  // The tilde is a mark for Apertium's post-generator, no part of the spelling.
  for (char c : text)
    if (c != '~') form.push_back(c);
  return form;
}

// Words the tags from left to right: "<vblex><pii><p1><pl>" gives "verb, imperfect indicative, 1st
// person plural". A tag that is not closed ends the reading, and the words found so far are
// returned.
std::string reading_in_words(const std::string& tags, ReadingTongue tongue) {
  std::string words;
  std::string previous_kind;
  size_t at = 0;
  while ((at = tags.find('<', at)) != std::string::npos) {
    const size_t end = tags.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = tags.substr(at + 1, end - at - 1);
    at = end + 1;
    for (const TagWords& t : kTagWords) {
      if (tag != t.tag) continue;
      // Person and number read as one: "1st person plural".
      const bool number_after_person = (tag == "sg" || tag == "pl") && previous_kind == "person";
      if (!words.empty()) words += number_after_person ? " " : ", ";
      words += tongue == ReadingTongue::kEnglish ? t.english : t.asturian;
      // The digit test keeps pp, pr and pl from passing for persons. Tags without a name never get
      // here, so one standing between person and number does not part them.
      previous_kind = tag.size() == 2 && tag[0] == 'p' && tag[1] >= '1' && tag[1] <= '3' ? "person" : "other";
    }
  }
  return words;
}

std::vector<InflectionRow> inflection(Language language, const std::string& lemma) {
  std::vector<InflectionRow> rows;
  // A headword as stored (AGUILA for águila) is inflected as the analyser
  // spells the lemma.
  const std::string lower = lemma_spelling(language, lemma);
  std::vector<std::string> done;  // parts of speech already inflected
  for (const WordReading& r : word_readings(language, lower)) {
    if (r.lemma != lower) continue;
    const std::string pos = first_tag(r.tags);
    bool seen = false;
    for (const std::string& d : done) seen = seen || d == pos;
    if (seen) continue;
    done.push_back(pos);
    for (const std::string& tags : paradigm(r.tags)) {
      std::string form = word_form(language, lower, tags);
      if (!form.empty()) rows.push_back({tags, form});
    }
  }
  return rows;
}

std::vector<InflectionRow> inflection_like(Language language, const std::string& lemma,
                                           const std::vector<InflectionRow>& rows) {
  std::vector<InflectionRow> out;
  const std::string spelled = rows.empty() ? lemma : lemma_spelling(language, lemma);
  for (const InflectionRow& row : rows) {
    std::string form = word_form(language, spelled, row.tags);
    // A noun's gender may differ between the languages (el mar, la mar).
    if (form.empty() && first_tag(row.tags) == "n") {
      const std::string number = has_tag(row.tags, "pl") ? "<pl>" : "<sg>";
      for (const char* gender : {"<m>", "<f>", "<mf>"}) {
        form = word_form(language, spelled, std::string("<n>") + gender + number);
        if (!form.empty()) break;
      }
    }
    out.push_back({row.tags, form});
  }
  return out;
}
