// The typed-word rules: how a word or a translation becomes what the
// dictionary stores and looks up, for every program that takes words from
// outside (the command line, an import file, the word list).  Texts are CP850
// here; UTF-8 comes in through platform/cp850.h.
//
//   - blanks around a word go, and a-z are upper-cased (only a-z: an
//     accented letter is kept as typed);
//   - a word field holds kWordFieldWidth characters, a stored headword
//     kHeadwordWidth (entry_value.h);
//   - a headword is one word that begins with A-Z: an accented initial gives
//     its plain capital (Á and á give A, Ñ and ñ give N).
#pragma once

#include <string>

// The characters of the word and translation fields.
inline constexpr int kWordFieldWidth = 20;

// The text without the blanks around it.
std::string trim_blanks(const std::string& text);

// Upper-cases a-z and keeps every other byte.
std::string upper_az(const std::string& cp850);

// A word typed in UTF-8 as the dictionary program takes a typed word: CP850
// as the keyboard gives it (the Asturian letters CP850 lacks give their base
// letter, any other character it lacks is left out), the blanks around it
// dropped, a-z upper-cased.  False when the text is not UTF-8.
bool typed_word(const std::string& utf8, std::string* cp850);

// The plain capital A-Z that a stored headword uses for an initial: A-Z for
// a-z and A-Z, an accented letter's plain capital (Á, á, à give A; ñ and Ñ
// give N); 0 for any other byte.
unsigned char headword_initial(unsigned char cp850);

// Why a text is no headword.
enum class HeadwordFault {
  kNone,
  kNoLetter,  // it holds no letter at all (punctuation debris), or nothing
  kBlank,     // it holds a blank: a headword is one word
  kInitial,   // it does not begin with A-Z, even with its initial made plain
};

// A headword as stored and keyed: trimmed, a-z upper-cased, at most
// kWordFieldWidth characters, an accented initial replaced by its plain
// capital.  *out is only meaningful when the answer is kNone.
HeadwordFault typeable_headword(const std::string& cp850, std::string* out);

// A text as stored after the headword: trimmed, a-z upper-cased, cut to
// kWordFieldWidth characters and trimmed again.
std::string stored_translation(const std::string& cp850);

// True when the text holds a letter (platform/cp850.h's cp850_is_letter).
bool holds_letter(const std::string& cp850);

// Why a word left in the dictionary program's word field is not looked up.
enum class FieldWordFault {
  kNone,
  kEmpty,    // nothing but blanks: nothing is said, the field stays empty
  kBlank,    // it holds a blank: one word is looked up at a time
  kInitial,  // it does not begin with A-Z, even with its initial made plain
};

// A word left in a word field, as the dictionary program checks it before
// it looks it up: the blanks around it dropped, then a blank inside looked
// for, then the initial (an accented one replaced by its plain capital; a-z
// stays as typed in the field and is upper-cased for the look-up).
struct FieldWord {
  FieldWordFault fault = FieldWordFault::kNone;
  std::string word;          // what the field holds while a fault is told
  std::string kept;          // what it keeps after: the word; up to and with its
                             // first blank (kBlank); nothing (kEmpty, kInitial)
  std::string sought;        // kNone: the word with a-z upper-cased
  unsigned char initial = 0; // kNone, kInitial: the initial upper-cased and made plain
};
FieldWord field_word(const std::string& typed);
