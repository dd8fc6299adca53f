// The look-up of a word: what every program answers for a word typed in a
// direction, in one order, without repeats (an entry value comes once, and
// so do values that differ only in the case of their accented letters,
// accent_folding.h's accent_case_key):
//
//   exact   the entries whose headword is the word as typed, then those
//           whose headword differs from it only in accents and case
//           (cancion finds CANCIóN; ñ stays a letter of its own);
//   form    when the word is no headword: the entries of its lemmas, as the
//           analyser of its language reads it (cantábamos: CANTAR; Asturian
//           tien: TENER), each with its reading.  The analyser reads the
//           word whole and as typed (árboles: ÁRBOL, stored ARBOL), and
//           with the accents it lacks restored (cantabamos, comio); a
//           lemma is found under its stored headword (plain initial, cut to
//           15 characters) and its folded spellings, and a feminine
//           adjective also under its feminine singular (Asturian
//           carauterístiques: CARAUTERÍSTICU and CARAUTERÍSTICA).  The
//           form index of the current directory (form_index.h) answers
//           first while the analyser is not loaded, the analyser what it
//           lacks;
//   prefix  the entries whose headword begins with the word as typed (the
//           list the dictionary program has always shown), then those
//           that begin with it up to accents and case (here n and ñ too:
//           nino finds NIñO);
//   near    only when nothing above was found: the headwords within edit
//           distance 2 of the word (near_spelling.h), nearest first, at most
//           10, with their entries.
//
// The answers differ from the plain list of entries that begin with the
// word only by the folded and form entries put before it, or by near
// spellings where that list is empty.
//
// Use without any screen (a server, a command):
//
//   std::string word;
//   LookupOptions options;
//   if (!lookup_word_from_typed(text, TextCoding::kUtf8, &word, &options.typed)) ...bad text...
//   TableEntryIndex index(&entry_field);        // or an EntryIndex of your own
//   LookupResult r = dictionary_lookup(index, 'E', word, options);
//   for (const LookupAnswer& a : r.answers) ... a.value, a.match, a.lemma, reading_in_words(a.reading, ...)
//
// The index must stay unchanged for the length of a call (a program that
// shares the dictionary holds its lock around it).  Near spellings read
// every headword of the direction once and keep them; a program that adds
// or deletes entries calls lookup_forget_headwords afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/entry_value.h"  // entry_headword, entry_translation of the answers
#include "dictionary/word_forms.h"

enum class MatchKind { kExact, kFolded, kForm, kPrefix, kNear };

// "exact", "folded", "form", "prefix", "near".
const char* match_kind_name(MatchKind kind);

struct LookupAnswer {
  std::string value;     // the entry value, CP850: direction, headword padded to 15, translation
  MatchKind match = MatchKind::kExact;
  bool as_typed = true;  // kPrefix: begins with the word as typed (not only once folded)
  std::string lemma;     // kForm: the lemma, UTF-8 lower case as the analyser has it
  std::string reading;   // kForm: the reading's tags, "<vblex><pii><p1><pl>" (reading_in_words)
  double distance = 0;   // kNear: the edit distance of the headword
  // The capital (CP850) of the accented initial the headword was made
  // from, as its mirror entry tells it (real_initial.h); 0 when none.
  unsigned char initial = 0;
};

// The ordered walk of the dictionary's index that the look-up reads.
class EntryIndex {
 public:
  virtual ~EntryIndex() = default;
  // The first entry value not below key (in the index's byte order); false
  // at the end of the index.
  virtual bool seek(const std::string& key, std::string* value) = 0;
  // The entry after the one last returned; false at the end.
  virtual bool next(std::string* value) = 0;
  // False once the index could not be read; the answers are then void.
  virtual bool sound() const { return true; }
};

struct LookupOptions {
  bool strict = false;   // the entries that begin with the word as typed, nothing else
  bool forms = true;     // ask the analyser
  bool near = true;      // near spellings where nothing is found
  // The most entries of the prefix tier as typed (beyond the exact ones);
  // LookupResult::prefix_more tells when it had more.
  std::size_t prefix_limit = SIZE_MAX;
  // The word as it was typed, CP850 (lookup_word_from_typed's *whole):
  // neither cut to a headword's width nor its initial made plain.  The
  // analyser reads it so (árboles, representaciones), and the word as
  // looked up besides.  Empty: the word looked up alone.
  std::string typed;
};

struct LookupResult {
  char direction = kDirectionCastilian;
  std::string word;                  // as looked up (CP850)
  std::vector<LookupAnswer> answers;
  bool prefix_more = false;          // the prefix tier went past prefix_limit
  std::string forms_off;             // one line when the analyser is missing
  // True when the answers are the plain list of the entries that begin with
  // the word as typed (exact and prefix as typed alone).
  bool plain_list() const;
  bool found() const { return !answers.empty() || prefix_more; }
};

enum class TextCoding { kUtf8, kCp850 };

// A typed word as the dictionary looks it up: blanks around it dropped, a-z
// upper-cased, an accented initial (or ñ) given as the plain capital that
// stored headwords use (ñandú: NANDú, Ávila: AVILA), cut to the 15
// characters of a headword: the typed-word rules of typed_word.h
// (typed_word, headword_initial).  UTF-8 becomes CP850 as the keyboard
// does.  False for text that is not UTF-8.  The word may come out empty
// (also for UTF-8 text that holds nothing CP850 has).  With whole, *whole
// gets the word as typed in CP850, blanks around it dropped and a-z
// upper-cased, but whole and with its initial as typed: LookupOptions::typed.
bool lookup_word_from_typed(const std::string& typed, TextCoding coding, std::string* word,
                            std::string* whole = nullptr);

// The answers for word (CP850, as lookup_word_from_typed makes it) in
// direction 'E' (Castilian headwords) or 'I' (Asturian ones).
LookupResult dictionary_lookup(EntryIndex& index, char direction, const std::string& word,
                               const LookupOptions& options = {});

// Drops the headwords kept for near spellings (after an entry was added or
// deleted).
void lookup_forget_headwords();

// CP850 to UTF-8 and back for the words the analyser reads and writes.
std::string lookup_utf8(const std::string& cp850);
std::string lookup_cp850(const std::string& utf8);
