// The folding under which dicmd look matches a typed word ignoring case and
// accents: every letter becomes its plain capital (a, á, Á all give A; ñ
// gives N).  The typed word itself is made by dictionary/typed_word.h.
#pragma once

#include <string>
#include <vector>

// The plain capital of a CP850 byte: A-Z for a letter with or without
// accent, the byte itself for anything else.
unsigned char fold_byte(unsigned char cp850);
std::string fold_text(const std::string& cp850);

// Every CP850 byte that folds to the given folded byte, in ascending order
// (the byte itself first when it is no letter).
const std::vector<unsigned char>& fold_variants(unsigned char folded);
