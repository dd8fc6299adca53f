// The entry value made and taken apart, and the typed-word rules: the makers
// of zelbra (counted strings) and of the tools (std::string) must give the
// same bytes, or a word added in the program and the same word imported
// would be two entries.
#include "dictionary/entry_value.h"

#include <gtest/gtest.h>

#include <string>

#include "dictionary/lookup.h"
#include "dictionary/typed_word.h"
#include "runtime/strings.h"

namespace {

std::string text_of(ConstCountedString s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

CountedString counted(const std::string& s) { return string_from_text(s.c_str()); }

TEST(EntryValue, BothMakersGiveTheSameBytesAndTheyComeApartAgain) {
  const struct {
    char direction;
    const char* headword;
    const char* translation;
    const char* value;
  } cases[] = {
      {'E', "CASA", "CASA", "ECASA           CASA"},
      {'I', "FIGHT", "PELEA, LUCHA", "IFIGHT          PELEA, LUCHA"},
      {'E', "ABCDEFGHIJKLMNO", "X", "EABCDEFGHIJKLMNOX"},            // a headword of the full 15
      {'E', "ABCDEFGHIJKLMNOPQR", "X", "EABCDEFGHIJKLMNOX"},         // cut to 15
      {'I', "A", "ABCDEFGHIJKLMNOPQRSTUVW", "IA              ABCDEFGHIJKLMNOPQRST"},  // cut to 20
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entry_value(c.direction, c.headword, c.translation), c.value) << c.headword;
    EXPECT_EQ(text_of(dictionary_entry_value(c.direction, counted(c.headword), counted(c.translation))), c.value)
        << c.headword;
    EntryParts parts;
    ASSERT_TRUE(entry_parts(c.value, &parts));
    EXPECT_EQ(parts.direction, c.direction);
    EXPECT_EQ(parts.headword, std::string(c.headword).substr(0, kHeadwordWidth));
    EXPECT_EQ(parts.translation, std::string(c.translation).substr(0, kTranslationWidth));
    EXPECT_EQ(text_of(entry_headword_field(counted(c.value))) + text_of(entry_translation_field(counted(c.value))),
              std::string(c.value).substr(1));
  }
  EntryParts parts;
  EXPECT_FALSE(entry_parts("ECASA", &parts));
  EXPECT_EQ(entry_headword(""), "");
  EXPECT_EQ(entry_translation("ECASA"), "");
}

// The mirror of an entry begins with the other letter, this translation as
// headword and this headword as translation; a headword of the full 15 may
// have been cut, so its mirror may go on past it.
TEST(EntryValue, TheMirrorStartsWithTheOtherDirectionAndTheSidesSwapped) {
  const struct {
    const char* value;
    const char* start;
    bool may_be_cut;
  } cases[] = {
      {"ECASA           HOUSE", "IHOUSE          CASA", false},
      {"IHOUSE          CASA", "ECASA           HOUSE", false},
      {"EABCDEFGHIJKLMNOX", "IX              ABCDEFGHIJKLMNO", true},
      {"EA              BIG HOUSE OF MINE!!", "IBIG HOUSE OF MIA", false},  // a translation longer than a headword
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(entry_mirror_start(counted(c.value))), c.start) << c.value;
    EXPECT_EQ(entry_headword_may_be_cut(counted(c.value)), c.may_be_cut) << c.value;
  }
}

TEST(TypedWord, HeadwordsAreTrimmedUpperCasedAndBeginWithAPlainCapital) {
  const struct {
    const char* cp850;
    HeadwordFault fault;
    const char* headword;
  } cases[] = {
      {"  casa ", HeadwordFault::kNone, "CASA"},
      {"\xB5vila", HeadwordFault::kNone, "AVILA"},                  // Ávila
      {"\xA4" "and\xA3", HeadwordFault::kNone, "NAND\xA3"},        // ñandú: the accent inside stays
      {"abcdefghijklmnopqrstuvwxyz", HeadwordFault::kNone, "ABCDEFGHIJKLMNOPQRST"},
      {"de casa", HeadwordFault::kBlank, nullptr},
      {"1a", HeadwordFault::kInitial, nullptr},
      {"-- ", HeadwordFault::kNoLetter, nullptr},
      {"", HeadwordFault::kNoLetter, nullptr},
  };
  for (const auto& c : cases) {
    std::string headword;
    EXPECT_EQ(typeable_headword(c.cp850, &headword), c.fault) << c.cp850;
    if (c.headword != nullptr) {
      EXPECT_EQ(headword, c.headword) << c.cp850;
    }
  }
  EXPECT_EQ(stored_translation("  la casa grande de la playa  "), "LA CASA GRANDE DE LA");
  std::string word;
  ASSERT_TRUE(typed_word("  \xC3\xA1rbol\xE2\x82\xAC ", &word));  // árbol and a euro sign
  EXPECT_EQ(word, "\xA0RBOL");
  EXPECT_FALSE(typed_word("\xFF", &word));
  // Text that is UTF-8 but holds nothing CP850 has is an empty word, not
  // text that is no UTF-8: the look-up takes a typed word by the same rule.
  ASSERT_TRUE(typed_word("\xE2\x82\xAC", &word));
  EXPECT_EQ(word, "");
  ASSERT_TRUE(lookup_word_from_typed("\xE2\x82\xAC", TextCoding::kUtf8, &word));
  EXPECT_EQ(word, "");
  EXPECT_FALSE(lookup_word_from_typed("\xFF", TextCoding::kUtf8, &word));
}

// The word field of the dictionary program: unlike a headword taken from
// outside, the field keeps a-z as typed, a blank is told before the initial
// is looked at, and a field of blanks is no fault to tell.
TEST(TypedWord, AWordFieldIsCheckedBlankFirstAndKeepsItsSmallLetters) {
  const struct {
    const char* typed;
    FieldWordFault fault;
    const char* word;
    const char* kept;
    const char* sought;
    unsigned char initial;
  } cases[] = {
      {"  casa ", FieldWordFault::kNone, "casa", "casa", "CASA", 'C'},
      {"\xA0rbol", FieldWordFault::kNone, "Arbol", "Arbol", "ARBOL", 'A'},        // árbol
      {"\xA5" "and\xA3", FieldWordFault::kNone, "Nand\xA3", "Nand\xA3", "NAND\xA3", 'N'},  // Ñandú
      {" de casa", FieldWordFault::kBlank, "de casa", "de ", "", 0},
      {"1 2", FieldWordFault::kBlank, "1 2", "1 ", "", 0},
      {"1a", FieldWordFault::kInitial, "1a", "", "", '1'},
      {"   ", FieldWordFault::kEmpty, "", "", "", 0},
  };
  for (const auto& c : cases) {
    const FieldWord w = field_word(c.typed);
    EXPECT_EQ(w.fault, c.fault) << c.typed;
    EXPECT_EQ(w.word, c.word) << c.typed;
    EXPECT_EQ(w.kept, c.kept) << c.typed;
    EXPECT_EQ(w.sought, c.sought) << c.typed;
    EXPECT_EQ(w.initial, c.initial) << c.typed;
  }
}

}  // namespace
