// The phrase databases' answers.
#include "tools/dicod_module/served_phrases.h"

#include <algorithm>
#include <memory>

#include "dictionary/dictionary_files.h"
#include "platform/cp850.h"
#include "tools/dicmd/phrase_export.h"

// The first call settles the outcome for the whole process: a failure is kept too, so later calls
// return null with the same reason and do not look at home again. The static pointer owns the
// book, so callers must not delete it.
const PhraseBook* served_phrase_book(const std::string& home, std::string* problem) {
  static std::unique_ptr<PhraseBook> book;
  static std::string why;
  static bool read = false;
  if (!read) {
    read = true;
    auto b = std::make_unique<PhraseBook>();
    if (phrase_file_read(*b, &why, home)) {
      book = std::move(b);
    } else if (why.empty()) {
      why = std::string(kPhraseFile) + " is missing in " + home + " (dicmd prune writes it)";
    }
  }
  *problem = why;
  return book.get();
}

std::vector<HeadwordGroup> served_phrase_groups(const PhraseBook& book, const Direction& direction,
                                                const std::string& text, ServedStrategy strategy, bool define) {
  // Headwords go through the same key function before they are compared. An empty key is a prefix
  // of every headword.
  const std::string key = phrase_word_key(text);
  std::vector<HeadwordGroup> out;
  const std::vector<HeadwordGroup> all = phrase_groups(book, direction);
  for (const HeadwordGroup& g : all) {
    const std::string folded = phrase_word_key(g.headword);
    const bool whole = folded == key;
    const bool prefix = !define && strategy == ServedStrategy::kPrefix && folded.compare(0, key.size(), key) == 0;
    if (whole || prefix) out.push_back(g);
  }
  // This return comes before the search by word even for a DEFINE, so a DEFINE that should fall
  // back to phrases holding the text must pass another strategy.
  if (strategy == ServedStrategy::kExact || strategy == ServedStrategy::kPrefix) return out;
  if (define && !out.empty()) return out;
  // Then the phrases that hold the text as one of their words.
  std::string word;
  cp850_from_utf8(text, Cp850Lack::kMark, &word);
  std::vector<std::string> seen;
  // Seeded with the groups already chosen, so a phrase found again by one of its words adds no
  // second group.
  for (const HeadwordGroup& g : out) seen.push_back(g.headword);
  for (const Phrase* p : book.with_word(direction.letter, word)) {
    if (std::find(seen.begin(), seen.end(), p->headword) != seen.end()) continue;
    seen.push_back(p->headword);
    for (const HeadwordGroup& g : all)
      if (g.headword == p->headword) out.push_back(g);
  }
  return out;
}

std::vector<std::string> served_phrase_headwords(const PhraseBook& book, const Direction& direction) {
  std::vector<std::string> out;
  for (const HeadwordGroup& g : phrase_groups(book, direction)) out.push_back(g.headword);
  return out;
}
