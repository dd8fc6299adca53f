// The served look-up and the texts of its answers.
#include "tools/dicod_module/served_answers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "dictionary/real_initial.h"
#include "tools/dicmd/dictd_format.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicmd/view_entry_index.h"

// Answers a server's queries from the dictionary in a given directory. served_lookup and
// served_headwords do the reading, both through read_served, which turns the outcome of a read
// into the status and message of a ServedQuery. served_matches and served_definitions then shape
// the look-up's answers into texts without reading the dictionary again. A caller must check the
// status first, since a failed query carries no answers. This table ties the names clients use to
// the strategies that served_matches filters by.
const ServedStrategyName kServedStrategies[6] = {
    {ServedStrategy::kExact, "exact", "Match words exactly"},
    {ServedStrategy::kPrefix, "prefix", "Match word prefixes"},
    {ServedStrategy::kFolded, "folded", "Match the word with accents and case folded"},
    {ServedStrategy::kForm, "form", "Match the lemmas of an inflected form (cantabamos: cantar)"},
    {ServedStrategy::kNear, "near", "Match near spellings of a word that matches nothing (perrro: perro)"},
    {ServedStrategy::kTiers, kTiersStrategy,
     "Match as the dictionary looks up: exact, folded, form, prefix, then near spellings"},
};

// Names must agree exactly, case included. An unknown name leaves *out untouched, and module_match
// then falls back to the server's own selector for that strategy.
bool served_strategy(const std::string& name, ServedStrategy* out) {
  for (const ServedStrategyName& s : kServedStrategies) {
    if (name == s.name) {
      *out = s.strategy;
      return true;
    }
  }
  return false;
}

namespace {

// Reads the dictionary of home with body (a look-up, a walk); the status and
// message of *q say how it went.
void read_served(const std::string& home, const std::function<void(ViewEntryIndex&)>& body, ServedQuery* q) {
  // The reader works in the dictionary directory.
  if (::chdir(home.c_str()) != 0) {
    q->status = QueryStatus::kUnavailable;
    q->message = "the dictionary directory " + home + " cannot be entered: " + std::strerror(errno);
    return;
  }
  std::string error;
  ReadResult read = ReadResult::kFailed;
  try {
    read = read_dictionary(
        [&](const DictionaryView& view) {
          // The index lives for this one attempt, so its verdict is copied out once body has
          // finished. The body itself reports nothing: a walk that stopped on a bad record looks
          // to it like a normal end, and only sound tells them apart.
          ReadAttempt a;
          ViewEntryIndex index(view);
          body(index);
          a.sound = index.sound();
          a.problem = index.problem();
          return a;
        },
        &error, false, false);
  } catch (const FatalFailure& f) {
    // A failure raised as an exception becomes an ordinary failed read, so the caller gets a
    // status and the process can still reply. This depends on failures being thrown, which
    // module_init arranges with fatal_report_throw.
    read = ReadResult::kFailed;
    error = f.message;
  }
  switch (read) {
    // The status is left as the caller's fresh ServedQuery had it; served_headwords relies on that
    // being kAnswered.
    case ReadResult::kRead: return;
    case ReadResult::kBusy: q->status = QueryStatus::kBusy; break;
    case ReadResult::kDamaged:
      q->status = QueryStatus::kDamaged;
      error += "; see dic check";
      break;
    case ReadResult::kNoDictionary:
      q->status = QueryStatus::kUnavailable;
      error = "there is no dictionary in " + home + " yet (start dic there once)";
      break;
    case ReadResult::kFailed: q->status = QueryStatus::kUnavailable; break;
  }
  // The body may have stored answers before the read was found to have failed; they are dropped so
  // that none go out with an error.
  q->result = LookupResult{};
  q->message = error;
}

}  // namespace

ServedQuery served_headwords(const std::string& home, const Direction& direction, std::vector<std::string>* out) {
  ServedQuery q;
  read_served(
      home,
      [&](ViewEntryIndex& index) {
        out->clear();
        // Every entry, the mirrors of the other direction too, which tell
        // the real initials (ÁRBOL for the stored ARBOL); a headword in any
        // case of its accented letters is listed once.
        std::vector<std::string> values;
        std::string value;
        for (bool more = index.seek("", &value); more; more = index.next(&value)) values.push_back(value);
        SortedValuesIndex all(values);
        std::set<std::string> seen;
        for (const std::string& v : values) {
          EntryText e;
          if (v.empty() || v[0] != direction.letter ||
              !entry_text_from_value(with_initial(v, mirror_initial(all, v)), &e))
            continue;
          std::string shown = shown_text(e.headword);
          if (seen.insert(shown).second) out->push_back(std::move(shown));
        }
      },
      &q);
  if (q.status != QueryStatus::kAnswered) out->clear();
  return q;
}

ServedQuery served_lookup(const std::string& home, const Direction& direction, const std::string& word_utf8,
                          bool for_define) {
  ServedQuery q;
  q.word = word_utf8;
  std::string word, typed;
  if (word_utf8.size() > kLongestServedWord) {
    q.status = QueryStatus::kBadWord;
    q.message = "the word is " + std::to_string(word_utf8.size()) + " bytes long, more than the " +
                std::to_string(kLongestServedWord) + " of the longest word looked up";
    return q;
  }
  if (!lookup_word_from_typed(word_utf8, TextCoding::kUtf8, &word, &typed)) {
    q.status = QueryStatus::kBadWord;
    q.message = "the word is not UTF-8 text";
    return q;
  }
  if (word.empty()) {
    q.status = QueryStatus::kBadWord;
    q.message = "the word is empty";
    return q;
  }
  read_served(
      home,
      [&](ViewEntryIndex& index) {
        // Near spellings are read afresh: another program may have added
        // or deleted a headword since the last query.
        lookup_forget_headwords();
        LookupOptions options;
        options.typed = typed;
        if (for_define) {
          options.prefix_limit = 0;
          options.near = false;
        }
        q.result = dictionary_lookup(index, direction.letter, word, options);
      },
      &q);
  return q;
}

namespace {

// An exact match also satisfies prefix and folded, but not form or near: those two give nothing
// for a word that was found only as typed.
bool strategy_takes(ServedStrategy strategy, MatchKind kind) {
  switch (strategy) {
    case ServedStrategy::kExact: return kind == MatchKind::kExact;
    case ServedStrategy::kPrefix: return kind == MatchKind::kExact || kind == MatchKind::kPrefix;
    case ServedStrategy::kFolded: return kind == MatchKind::kExact || kind == MatchKind::kFolded;
    case ServedStrategy::kForm: return kind == MatchKind::kForm;
    case ServedStrategy::kNear: return kind == MatchKind::kNear;
    case ServedStrategy::kTiers: return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> served_matches(const LookupResult& result, ServedStrategy strategy) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const LookupAnswer& a : result.answers) {
    if (!strategy_takes(strategy, a.match)) continue;
    // A prefix match as typed begins with the word itself; one that begins
    // with it only once folded is the folded strategy's business.
    if (strategy == ServedStrategy::kPrefix && a.match == MatchKind::kPrefix && !a.as_typed) continue;
    EntryText e;
    // With the real initial its mirror tells (ÁRBOL for the stored ARBOL).
    if (!entry_text_from_value(with_initial(a.value, a.initial), &e)) continue;
    std::string shown = shown_text(e.headword);
    if (seen.insert(shown).second) out.push_back(std::move(shown));
  }
  return out;
}

std::vector<std::string> served_definitions(const ServedQuery& query) {
  struct Group {
    std::string headword;
    std::vector<std::string> translations;
    std::vector<std::string> readings;
  };
  std::vector<Group> groups;
  for (const LookupAnswer& a : query.result.answers) {
    if (a.match != MatchKind::kExact && a.match != MatchKind::kFolded && a.match != MatchKind::kForm) continue;
    EntryText e;
    if (!entry_text_from_value(with_initial(a.value, a.initial), &e)) continue;
    // One headword in whatever case its accented letters were stored.
    Group* g = nullptr;
    for (Group& h : groups)
      if (shown_text(h.headword) == shown_text(e.headword)) g = &h;
    if (g == nullptr) {
      groups.push_back(Group{e.headword, {}, {}});
      g = &groups.back();
    }
    g->translations.push_back(e.translation);
    if (a.match == MatchKind::kForm) {
      const std::string reading = reading_in_words(a.reading, ReadingTongue::kEnglish);
      const std::string line = lower_text(query.word) + ": a form of " + a.lemma + (reading.empty() ? "" : ", " + reading);
      bool known = false;
      for (const std::string& r : g->readings) known = known || r == line;
      if (!known) g->readings.push_back(line);
    }
  }
  std::vector<std::string> out;
  for (const Group& g : groups) {
    std::string text = headword_definition(g.headword, g.translations);
    // The readings of the forms come after a blank line, each in brackets
    // and not indented: a client that drops blank lines and leading spaces
    // (GoldenDict does) shows them apart from the translations all the same.
    if (!g.readings.empty()) {
      text += "\n";
      for (const std::string& r : g.readings) text += "[" + r + "]\n";
    }
    out.push_back(std::move(text));
  }
  return out;
}

std::string served_description(const Direction& direction) {
  return std::string(direction.title) + " (dic, live)";
}

// The text ends with word_list_source, so whoever asks about the database also sees where its
// words come from.
std::string served_info(const Direction& direction) {
  return std::string("   The ") + direction.title +
         " entries of the dic dictionary, served live: a word added\n"
         "   or deleted in the dictionary is answered at the next query.\n"
         "   DEFINE finds a headword as typed, with accents and case folded, and\n"
         "   the lemmas of an inflected form, with the form's reading. MATCH\n"
         "   takes the strategies exact, prefix, folded, form, near and tiers\n"
         "   (the default, \".\": all of them, in that order).\n"
         "\n" +
         word_list_source();
}
