// One read of the dictionary for the first answers of many words.
#include "tools/dicmd/word_answers.h"

#include "dictionary/real_initial.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicmd/view_entry_index.h"

namespace {

// The translations a word shows at most.
constexpr std::size_t kTranslations = 8;

// A letter that names no direction falls back to spa-ast, so the result is never null.
const char* direction_name(char direction) {
  const Direction* d = direction_of_letter(direction);
  return d != nullptr ? d->name : "spa-ast";
}

// The first answer decides the match kind and the headword; the later ones only add translations
// to it. Without answers the record still carries the direction and the typed word.
WordAnswer answer_of(const WordQuestion& q, const std::vector<LookupAnswer>& answers) {
  WordAnswer out;
  out.record = record_of_lookup(q.direction, q.typed, answers);
  if (answers.empty()) return out;
  out.match = answers.front().match;
  const std::string first = entry_headword(answers.front().value);
  for (const LookupAnswer& a : answers) {
    // Answers for another stored headword are passed over, not taken as the end: headwords A, B, A
    // give the translations of both A entries. After eight translations the rest are ignored.
    if (entry_headword(a.value) != first || out.translations.size() >= kTranslations) continue;
    EntryText e;
    if (entry_text_from_value(a.value, &e)) out.translations.push_back(shown_text(e.translation));
  }
  return out;
}

}  // namespace

WordRecord record_of_lookup(char direction, const std::string& typed, const std::vector<LookupAnswer>& answers) {
  WordRecord r;
  r.direction = direction_name(direction);
  r.typed = typed;
  if (answers.empty()) return r;
  const LookupAnswer& a = answers.front();
  EntryText e;
  // With the real initial its mirror tells (ÁRBOL for the stored ARBOL).
  if (entry_text_from_value(with_initial(a.value, a.initial), &e)) r.headword = shown_text(e.headword);
  // Lemma and reading stay empty unless the word was reached as an inflected form.
  if (a.match == MatchKind::kForm) {
    r.lemma = a.lemma;
    r.reading = a.reading;
  }
  return r;
}

std::vector<WordAnswer> answer_words(const std::vector<WordQuestion>& questions, bool with_near, long wait_seconds) {
  std::vector<std::string> words(questions.size()), whole(questions.size());
  // A word that cannot be converted is left empty, which the loop in the callback takes as a
  // question without answers.
  for (std::size_t i = 0; i < questions.size(); ++i)
    if (!lookup_word_from_typed(questions[i].typed, TextCoding::kUtf8, &words[i], &whole[i])) words[i].clear();
  // Each answer has its place by index, so another run of the callback would overwrite answers,
  // not append them.
  std::vector<WordAnswer> out(questions.size());
  std::string error;
  const ReadResult result = read_dictionary(
      [&](const DictionaryView& view) {
        ReadAttempt attempt;
        ViewEntryIndex index(view);
        LookupOptions options;
        options.near = with_near;
        for (std::size_t i = 0; i < questions.size() && attempt.sound; ++i) {
          if (words[i].empty()) {
            out[i] = answer_of(questions[i], {});
            continue;
          }
          options.typed = whole[i];
          const LookupResult r = dictionary_lookup(index, questions[i].direction, words[i], options);
          out[i] = answer_of(questions[i], r.answers);
          // A walk that meets a bad key just stops, which could pass for a word with few or no
          // answers, so soundness is checked after each look-up and ends the loop.
          attempt.sound = index.sound();
          attempt.problem = index.problem();
        }
        return attempt;
      },
      &error, false, true, wait_seconds);
  // This must come before the return, since a failed read can leave the answers partly filled.
  fail_unless_read(result, error);
  return out;
}

void keep_in_history(const std::vector<WordRecord>& records) {
  if (!history_kept()) return;
  // The first failure ends the loop, so a history that cannot be written gives one message, not
  // one for each record.
  for (const WordRecord& r : records) {
    std::string error;
    if (!history_add(r, &error)) {
      say_error("the history was not kept: " + error);
      return;
    }
  }
}
