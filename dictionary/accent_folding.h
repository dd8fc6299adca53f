// Spellings that differ only in accents and case: the folding under which a
// typed word finds its headword however it was accented.  Every letter of
// CP850 becomes its plain capital (a, á, Á and à all give A; ç gives C), except
// ñ and Ñ, which stay a letter of their own and fold to Ñ: CANA and CAÑA are
// different words.  Bytes that are no letter are kept.
//
// The stored headwords keep an accented letter as typed (only a-z are
// upper-cased) and begin with a plain capital A-Z (an accented initial,
// ñ included, is stored as its plain capital: ÚTIL under U, ÑISU under N).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The folded form of one CP850 byte.
unsigned char accent_fold_byte(unsigned char cp850);
std::string accent_fold(const std::string& cp850);

// Every CP850 byte whose folded form is `folded`, in ascending order (just
// the byte itself for a byte that is no letter).
const std::vector<unsigned char>& accent_variants(unsigned char folded);

// Spellings that differ only in the case of their accented letters (CAMIóN,
// CAMIÓN) are one word: the stored text upper-cases only a-z, so a word
// typed in capitals and the same word from the word list are stored apart.
// The key of such a word is its text with every letter in its capital
// (cp850_upper); two texts are one word when their keys are equal.
std::string accent_case_key(const std::string& cp850);

// The text with each accented capital as its small letter (CAMIÓN gives
// CAMIóN): the form in which the word list, and a word typed in small
// letters, are stored.  A-Z and every other byte are kept.
std::string accent_small(const std::string& cp850);

// Every text that differs from this one only in the case of its accented
// letters, this one first; at most `most` (the others are left out).
std::vector<std::string> accent_case_spellings(const std::string& cp850, std::size_t most = 64);

// The plain capital A-Z that a stored headword uses for an initial: the
// typed-word rule headword_initial (dictionary/typed_word.h), by which the
// installer and import made the stored keys.
unsigned char plain_initial(unsigned char cp850);
