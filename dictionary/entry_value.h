// The entry value: the one text field of a dictionary record, which is also
// its whole index key (duplicates allowed), so that entries sort by
// direction, then headword, then translation.  Its 36 characters are
//
//   position 1       direction letter: "E" Castilian headword, "I" Asturian
//   positions 2-16   headword, blank-padded to 15
//   positions 17-36  translation, 1 to 20 characters, not padded (it may hold
//                    blanks)
//
// in CP850, the texts as the typed-word rules leave them (typed_word.h).
// Every program makes its values and takes them apart here, zelbra in
// counted strings, the tools in std::string.
#pragma once

#include <string>

#include "runtime/counted_string.h"

inline constexpr int kEntryWidth = 36;        // characters of an entry
inline constexpr int kHeadwordWidth = 15;     // positions 2-16
inline constexpr int kTranslationWidth = 20;  // positions 17-36
inline constexpr int kTranslationStart = 17;
// The shortest value: a translation of one character.
inline constexpr int kShortestEntry = kTranslationStart;
inline constexpr char kDirectionCastilian = 'E';
inline constexpr char kDirectionAsturian = 'I';

static_assert(1 + kHeadwordWidth + kTranslationWidth == kEntryWidth);
static_assert(kTranslationStart == 2 + kHeadwordWidth);

// The direction of an entry's mirror: "I" for "E" and "E" for "I" (and for
// anything else).
constexpr char mirror_direction(char direction) {
  return direction == kDirectionAsturian ? kDirectionCastilian : kDirectionAsturian;
}

// ---- Making a value --------------------------------------------------------

// The value of a pair: the direction letter, the headword cut or
// blank-padded to 15 characters, then the translation cut to 20.  Both
// texts are taken as given: the caller has applied the typed-word rules.
// A scratch string; entry_value gives the same bytes as a std::string.
//
// The std::string forms here (entry_value, entry_parts, entry_headword,
// entry_translation) never take a scratch string: import takes the lines
// of a long file apart in several threads at once through them, and the
// scratch ring belongs to the program's one thread.  Keep them so.
CountedString dictionary_entry_value(char direction, ConstCountedString headword,
                                     ConstCountedString translation);
std::string entry_value(char direction, const std::string& headword, const std::string& translation);

// ---- Taking a value apart ----------------------------------------------------

// The headword as stored, padding included (positions 2-16), and the
// translation (positions 17-36): scratch strings, shorter when the value is.
CountedString entry_headword_field(ConstCountedString value);
CountedString entry_translation_field(ConstCountedString value);

// How the value of an entry's mirror begins: the other direction letter,
// this translation as headword (cut to 15, blank-padded), then this headword
// without its padding.  When a pair is stored the headword is cut to 15
// characters and the translation to 20, so the mirror's translation is this
// headword only when this one was not cut; a headword of the full 15 may
// have been (entry_headword_may_be_cut), and then the mirror's translation
// merely begins with it.  A scratch string.
CountedString entry_mirror_start(ConstCountedString value);
bool entry_headword_may_be_cut(ConstCountedString value);

// The parts of a value, CP850 as stored.
struct EntryParts {
  char direction = 0;
  std::string headword;     // the padding removed
  std::string translation;
};

// False when the value is shorter than kShortestEntry (the parts are then
// untouched).  The direction letter and the headword are not judged.
bool entry_parts(const std::string& value, EntryParts* out);

// The headword of a value without its padding, and its translation without
// trailing blanks ("" for a value too short to hold one).
std::string entry_headword(const std::string& value);
std::string entry_translation(const std::string& value);
