// What the dictionary's two DICT databases (spa-ast, ast-spa) answer, as the
// dicod module (dicod_module.cpp) serves them: the look-up of
// dictionary/lookup.h, read through dicmd's lock-free reader
// (tools/dicmd/dictionary_reader.h) so that a word added in zelbra is
// answered at the next query, and nothing is ever written.
//
//   DEFINE word        one definition for each headword the word is (as
//                      typed or folded), or of which it is a form (with the
//                      form's reading): the headword in proper capitals,
//                      then its translations indented, then the readings
//                      after a blank line, each in brackets
//   MATCH strategy     exact    the headword as typed (case aside)
//                      prefix   the headwords that begin with the word
//                      folded   the headword up to accents and case
//                      form     the lemmas of an inflected form
//                      near     near spellings of a word that matches nothing
//                      tiers    every one of those, in the look-up's order
//                               (the server's default, ".")
//                      and the server's strategies that test each headword
//                      (lev, soundex, re, ...), over every headword
//
// The texts are UTF-8; the dictionary stores CP850.
#pragma once

#include <string>
#include <vector>

#include "dictionary/lookup.h"
#include "tools/dicmd/entry_text.h"

enum class ServedStrategy { kExact, kPrefix, kFolded, kForm, kNear, kTiers };

// The strategies the module adds to the server's own (exact and prefix are
// the server's), with the descriptions SHOW STRAT gives.
struct ServedStrategyName {
  ServedStrategy strategy;
  const char* name;
  const char* description;
};
extern const ServedStrategyName kServedStrategies[6];
// The name of the strategy that answers with every tier, the default.
inline constexpr const char* kTiersStrategy = "tiers";

// The strategy of a name; false for a name the module does not answer.
bool served_strategy(const std::string& name, ServedStrategy* out);

enum class QueryStatus {
  kAnswered,      // the look-up ran (it may have found nothing)
  kBadWord,       // not UTF-8, empty, or longer than any word (message says which)
  kBusy,          // the dictionary kept changing while it was read: try again
  kDamaged,       // the files do not agree; see dic check
  kUnavailable,   // no dictionary there, or it cannot be read
};

struct ServedQuery {
  QueryStatus status = QueryStatus::kAnswered;
  std::string message;  // one line, when not answered
  std::string word;     // the word as asked (UTF-8)
  LookupResult result;
};

// The longest word looked up, in bytes of UTF-8: far beyond any headword
// (a longer one is cut to the 15 characters of a headword before the
// look-up), and short enough that nothing is spent on a flood.
inline constexpr std::size_t kLongestServedWord = 256;

// The look-up of a word in the dictionary of directory home; for a DEFINE
// only the tiers it answers from (the word itself, folded, its lemmas).
ServedQuery served_lookup(const std::string& home, const Direction& direction, const std::string& word_utf8,
                          bool for_define = false);

// Every headword of a direction (UTF-8, in proper capitals with its real
// initial, each once, in the index's order), for the server's own strategies that test each
// headword in turn (lev, soundex, re, ...).  The status and message as for
// served_lookup.
ServedQuery served_headwords(const std::string& home, const Direction& direction, std::vector<std::string>* out);

// The headwords a MATCH lists (UTF-8, in proper capitals), in the
// look-up's order, each once.
std::vector<std::string> served_matches(const LookupResult& result, ServedStrategy strategy);

// The definitions a DEFINE gives, one text for each headword.
std::vector<std::string> served_definitions(const ServedQuery& query);

// SHOW INFO and SHOW DB of a database.
std::string served_info(const Direction& direction);
std::string served_description(const Direction& direction);
