// A word typed on the command line, as the dictionary program takes a typed
// word: UTF-8 becomes CP850 as the keyboard does (the Asturian letters CP850
// lacks give their base letter, any other character it lacks is dropped),
// blanks around it go, and a-z are upper-cased.  And the folding under which
// matching ignores case and accents: every letter becomes its plain capital
// (a, á, Á all give A; ñ gives N).
#pragma once

#include <string>
#include <vector>

// The word in CP850 as stored spellings have it.  False when the text is not
// valid UTF-8.
bool typed_word(const std::string& utf8, std::string* cp850);

// The plain capital of a CP850 byte: A-Z for a letter with or without
// accent, the byte itself for anything else.
unsigned char fold_byte(unsigned char cp850);
std::string fold_text(const std::string& cp850);

// Every CP850 byte that folds to the given folded byte, in ascending order
// (the byte itself first when it is no letter).
const std::vector<unsigned char>& fold_variants(unsigned char folded);
