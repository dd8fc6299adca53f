// Word forms: the morphological analysers and generators of the two
// languages of the dictionary, Debian's apertium-spa-ast data read by the
// lttoolbox library.  An analyser tells the lemmas of a word form with their
// reading (cantábamos: cantar, verb, imperfect indicative, first person
// plural); a generator makes the form of a lemma for a reading.
//
//   Castilian analyser   spa-ast.automorf.bin   generator  ast-spa.autogen.bin
//   Asturian analyser    ast-spa.automorf.bin   generator  spa-ast.autogen.bin
//
// The files are read from /usr/share/apertium/apertium-spa-ast, or from the
// directory named by DIC_WORD_FORMS_DIR.  Each one is loaded once, at its
// first use, and kept for the run.  Where a file is missing, the functions
// answer nothing and word_forms_available says which package brings it; the
// rest of the dictionary works without them.
//
// Texts in and out are UTF-8.  The calls may come from several threads: each
// transducer is used under its own lock.
#pragma once

#include <string>
#include <vector>

enum class Language { kCastilian, kAsturian };

// The language of a direction's headwords: 'E' Castilian, 'I' Asturian.
Language headword_language(char direction);
Language other_language(Language language);

// One reading of a word form: its lemma (lower case, as the analyser has
// it) and the tags of the reading, "<vblex><pii><p1><pl>".
struct WordReading {
  std::string lemma;
  std::string tags;
  std::string form;  // the spelling the analyser read, lower case
};

// True when the analyser and the generator of `language` can be had
// (loading them if need be).  False with *why, one line naming the package
// that brings them.
bool word_forms_available(Language language, std::string* why);

// True when the analyser of `language` can be had (loading it, and not the
// generator, if need be): all a look-up needs.  False with *why as above.
bool word_analysis_available(Language language, std::string* why);

// True once the analyser of `language` is loaded (never loading it).
bool word_analysis_loaded(Language language);

// The readings of a word form, in the analyser's order, lemma and tags
// repeated only when they differ.  Readings joined to a clitic keep the
// first word's (dámelo: dar, imperative).  Empty for a word the analyser
// does not know, or when it is missing.
std::vector<WordReading> word_readings(Language language, const std::string& word);

// The readings of each of words (as word_readings has them), then those of
// their spellings with the accents a writer leaves out put back
// (restored_spellings): cantabamos reads as cantábamos, a form of cantar.
// A reading comes once, with the first spelling that gave it.
std::vector<WordReading> word_readings_restored(Language language, const std::vector<std::string>& words);

// The spellings word_readings_restored gives the analyser: each of words
// in lower case, then their restored spellings, each once.
std::vector<std::string> analysed_spellings(const std::vector<std::string>& words);

// The other spellings of a lower-case UTF-8 word with the marks it lacks
// put back: one acute accent where it has none (cantabamos: cantábamos,
// cantabámos, ...), and an ñ or a ü where it has none, alone or with the
// accent.  In no particular order of likelihood; the analyser tells which
// are words.
std::vector<std::string> restored_spellings(const std::string& word);

// The spelling of word that the analyser reads as a lemma of its own,
// lower case: word itself when it is one, else the first of its restored
// spellings that is (aguila: águila), else word.
std::string lemma_spelling(Language language, const std::string& word);

// The form the generator makes of lemma for tags; empty when it makes none.
std::string word_form(Language language, const std::string& lemma, const std::string& tags);

// A reading's tags in words, in English ("verb, imperfect indicative, 1st
// person plural") or in Asturian, the language of zelbra's screens.  Tags
// without a name are left out.
enum class ReadingTongue { kEnglish, kAsturian };
std::string reading_in_words(const std::string& tags, ReadingTongue tongue);

// The inflection of a lemma (spelled as lemma_spelling finds it, so that a
// headword as stored, AGUILA, is inflected as águila): one row per reading
// of its paradigm (for a
// verb its infinitive, gerund and participle, then every tense and person;
// for a noun or an adjective gender and number), with the form and the tags
// it was made from.  The parts of speech are those the analyser gives the
// lemma itself; rows whose form the generator does not make are left out.
struct InflectionRow {
  std::string tags;  // "<vblex><pri><p1><sg>"
  std::string form;
};
std::vector<InflectionRow> inflection(Language language, const std::string& lemma);

// The same rows generated for another lemma of the same part of speech (the
// translation, spelled as lemma_spelling finds it), empty forms where the
// generator makes none.
std::vector<InflectionRow> inflection_like(Language language, const std::string& lemma,
                                           const std::vector<InflectionRow>& rows);
