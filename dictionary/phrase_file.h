// The phrase file DICCIO.frs: the phrases of the bilingual dictionary of
// apertium-spa-ast that the records of DICCIO.dtc cannot hold (a headword
// with a blank, a headword longer than 15 characters or a translation longer
// than 20), kept beside the dictionary as a source of its own, with its own
// source and licence lines: the word list and these phrases come under
// different licences and are never merged into one table. The installer
// writes it; the look-up, zelbra, the exports and the DICT server read it,
// and a program that knows only DICCIO.dtc and DICCIO.idx is not disturbed
// by it.
//
// A phrase is found by each word of its headword: a word is a run of
// letters (ASCII letters and every byte of a UTF-8 character beyond ASCII),
// anything else parts words ("de lo lindo": DE, LO, LINDO; "d'un llau": D,
// UN, LLAU). Words are compared folded: CP850 with accents and case gone as
// accent_folding.h folds them, so LINDO, lindo and líndo meet.
//
// File layout (integers little-endian):
//
//   offset  size  content
//   0       8     magic: 64 69 63 66 72 73 1A 00 ("dicfrs", EOF mark, NUL)
//   8       4     format version, 1
//   12      4     length A of the about text
//   16      4     number of phrases P
//   20      4     number of word records W
//   24      4     length T of the phrase text
//   28      4     CRC-32 (zlib crc32) of every byte after the header
//   32      A     about text, UTF-8: the source line, LF, the licence line
//   32+A    8 P   phrase records, sorted by direction, then headword bytes,
//                 then translation bytes (unsigned), no two alike:
//                   0  4  offset of the headword in the phrase text
//                   4  1  direction letter, "E" Castilian headword, "I"
//                         Asturian headword
//                   5  1  headword length H, 1..255 bytes
//                   6  1  translation length R, 1..255 bytes
//                   7  1  0
//                 the translation follows the headword at offset + H
//   ...     8 W   word records, sorted by direction, then folded word, then
//                 phrase number, one for each word of each headword
//                 (a word twice in one headword once), no two alike:
//                   0  4  phrase number, 0..P-1
//                   4  1  byte offset of the word in the headword
//                   5  1  word length in bytes, at least 1
//                   6  2  0
//   ...     T     phrase text: UTF-8 headwords and translations, no control
//                 byte; the file ends exactly after it
//
// The reader checks the lengths, the checksum, every offset, the order of
// both tables and the words against their headwords before it gives
// anything back: a damaged file, or one written by someone else into a
// shared directory, is refused whole, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t kPhraseHeaderSize = 32;
inline constexpr uint32_t kPhraseVersion = 1;
// Far above the real file (about 200 KB); it keeps a damaged length field
// from asking for gigabytes.
inline constexpr uint32_t kPhraseMaxLength = 16u << 20;

struct Phrase {
  char direction = 0;       // 'E' or 'I' (entry_value.h)
  std::string headword;     // UTF-8, as the source spells it
  std::string translation;  // UTF-8
};

// A phrase file read back, or one to write.
struct PhraseBook {
  std::string source;   // one line: where the phrases come from
  std::string licence;  // one line: under which licence
  std::vector<Phrase> phrases;  // in file order

  // The phrases of `direction` with a word whose folded form is the folded
  // form of `word` (CP850, as the look-up takes a word), in file order.
  std::vector<const Phrase*> with_word(char direction, const std::string& word) const;
  // How many phrases there are of one direction.
  size_t count(char direction) const;

  struct WordRecord {
    uint32_t phrase = 0;
    uint8_t at = 0, length = 0;
  };
  std::vector<WordRecord> words;  // in file order (filled by the reader)
  std::vector<std::string> keys;  // the folded word of each word record
};

// The folded form of a word of a headword (UTF-8), as the word records are
// sorted by.
std::string phrase_word_key(const std::string& utf8_word);

// Packs the phrases: sorts them, drops duplicates and phrases that do not
// fit (an empty or over-long text, a direction other than E and I, a
// control byte), and indexes their words. The file's bytes in `out`.
void phrase_file_encode(const PhraseBook& book, std::vector<uint8_t>& out);

enum class PhraseFileError {
  ok,
  too_short,     // shorter than the header
  bad_magic,     // not a phrase file
  bad_version,   // written by a newer installer
  bad_length,    // the lengths of the header do not add up to the file's
  bad_checksum,  // CRC-32 wrong
  bad_record,    // an offset, a length, a direction or an order is wrong
};

// One line in English for the error.
const char* phrase_file_error_text(PhraseFileError error);

// Unpacks a phrase file held whole in memory; on any fault `book` is left
// empty. Never reads outside [data, data + size).
PhraseFileError phrase_file_decode(const uint8_t* data, size_t size, PhraseBook& book);

// Reads the phrase file (kPhraseFile, as spelled) of the directory, by
// default the current one. False when there is none (*problem empty) or it cannot be
// read or is damaged (*problem says so, naming the file).
bool phrase_file_read(PhraseBook& book, std::string* problem, const std::string& directory = "");
