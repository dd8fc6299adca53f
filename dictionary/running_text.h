// The words of running text, as Castilian and Asturian write them, for
// reading a whole text against the dictionary.
//
// A word is a run of letters (Latin letters with their accents, ñ, ü, the
// Asturian ḷ and ḥ, combining accents) that may hold an apostrophe or a
// hyphen between two letters.  Then:
//   - an elision before an apostrophe gives its full word (d'agua: de,
//     agua; l'home: el, home; qu'ello: que, ello; n'Asturies: en, Asturies;
//     m', t', s': me, te, se), and so does one after it (pa'l: pa, el;
//     'los, 'les);
//   - a hyphen splits a word in its parts (diz-y: diz, y);
//   - numbers, a word glued to a digit (A4, 2ª), addresses (http://…,
//     www.…, mail@host) and markup (<b>, &amp;) are skipped.
// The text is UTF-8; bytes that are not are taken as blanks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Splits text at its words, calling word(w) for each in order (UTF-8, as
// written; an elision as its full word in lower case).  The text must end
// at a blank or line end of the input for its last word to count: a reader
// of a stream hands its text over in whole lines.
void running_text_words(const std::string& text, const std::function<void(const std::string&)>& word);

// A word in lower case (ASCII and the Latin letters with accents), the key
// under which its occurrences are counted.
std::string running_word_key(const std::string& word);
