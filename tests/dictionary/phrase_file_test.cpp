// The phrase file: phrases found by each word of their headword, folded,
// in both directions apart; and every kind of damage refused whole, the
// reader never going past the bytes it was given.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/phrase_file.h"

namespace {

// Unsorted input with a repeat and three entries to be dropped, so a round trip has to sort, merge
// and filter. Six phrases survive, four under E and two under I, and both tests below rely on
// these numbers.
PhraseBook sample() {
  PhraseBook b;
  // The lengths of these two strings are part of the damage test's offsets: changing either one
  // here means changing it there too.
  b.source = "a source";
  b.licence = "a licence";
  b.phrases = {
      {'E', "sin embargo", "sicas\u00ED"},
      {'E', "de lo lindo", "guapamente"},
      {'E', "de boca en boca", "boca oreya"},
      {'E', "de lo lindo", "guapamente"},  // twice: kept once
      {'E', "Cangas de On\u00EDs", "Cangues d'On\u00EDs"},
      {'I', "d'un llau", "de un lado"},
      {'I', "de magar", "desde entonces"},
      {'E', "", "nothing"},                 // not kept: empty
      {'X', "otra cosa", "nada"},           // not kept: no direction
      {'E', "con\ttab", "nada"},            // not kept: a control byte
  };
  return b;
}

std::vector<uint8_t> encoded(const PhraseBook& b) {
  std::vector<uint8_t> bytes;
  phrase_file_encode(b, bytes);
  return bytes;
}

// Keeps the order with_word gives, so comparing the result checks the order of the phrases as well
// as which ones were found.
std::vector<std::string> found(const PhraseBook& b, char direction, const char* word) {
  std::vector<std::string> out;
  for (const Phrase* p : b.with_word(direction, word)) out.push_back(p->headword + " = " + p->translation);
  return out;
}

TEST(PhraseFile, FindsAPhraseByEachOfItsWords) {
  PhraseBook book;
  const std::vector<uint8_t> bytes = encoded(sample());
  // An assertion that stops the test, since everything after it reads the decoded book.
  ASSERT_EQ(phrase_file_decode(bytes.data(), bytes.size(), book), PhraseFileError::ok);
  EXPECT_EQ(book.source, "a source");
  EXPECT_EQ(book.licence, "a licence");
  // Of the seven E entries, the empty headword and the one with a tab are dropped and the second
  // "de lo lindo" is merged: 7 - 2 - 1 = 4.
  EXPECT_EQ(book.count('E'), 4u);
  EXPECT_EQ(book.count('I'), 2u);
  using Found = std::vector<std::string>;
  // Where several phrases share a word they are expected in order of headword, not of entry: DE
  // gives Cangas, then de boca, then de lo.
  const struct {
    char direction;
    const char* word;  // CP850, as the look-up takes it
    Found phrases;
  } cases[] = {
      {'E', "LINDO", {"de lo lindo = guapamente"}},
      {'E', "lindo", {"de lo lindo = guapamente"}},
      {'E', "L\xA1NDO", {"de lo lindo = guapamente"}},  // accents folded
      {'E', "DE", {"Cangas de On\u00EDs = Cangues d'On\u00EDs", "de boca en boca = boca oreya",
                   "de lo lindo = guapamente"}},
      {'E', "BOCA", {"de boca en boca = boca oreya"}},    // once, though twice in it
      {'E', "ONIS", {"Cangas de On\u00EDs = Cangues d'On\u00EDs"}},
      {'E', "EMBARGO", {"sin embargo = sicas\u00ED"}},
      {'E', "EMBARG", {}},                                // whole words only
      {'E', "LLAU", {}},                                  // the other direction's
      {'I', "LLAU", {"d'un llau = de un lado"}},           // parted at the apostrophe
      {'I', "D", {"d'un llau = de un lado"}},
      {'I', "DE", {"de magar = desde entonces"}},         // headwords only, not translations
      {'I', "LADO", {}},
      {'E', "OTRA", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(found(book, c.direction, c.word), c.phrases) << c.direction << c.word;
}

// The cases run from the outer checks to the inner: size, magic, version, lengths, checksum,
// records. A file cut by one byte must answer bad_length, not bad_checksum, so the lengths have to
// be checked before the checksum.
TEST(PhraseFile, RefusesADamagedFileWhole) {
  const std::vector<uint8_t> good = encoded(sample());
  PhraseBook book;
  // The undamaged bytes must decode first, or the refusals below would prove nothing about the
  // damage.
  ASSERT_EQ(phrase_file_decode(good.data(), good.size(), book), PhraseFileError::ok);
  // The header takes 32 bytes, the about text 8 + 1 + 9 = 18, and the six kept phrases 8 bytes
  // each, so records is 50 and words is 98. A phrase added to the sample changes the 6.
  const size_t about = 32, records = about + std::strlen("a source\na licence"), words = records + 6 * 8;
  // A change of the body with the checksum put right again, so that the
  // check of the records themselves is what refuses it.
  const auto resealed = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> b = good;
    change(b);
    // The checksum covers the body from byte 32 on, not the header, so changed counts in the
    // header have to be caught by the length check.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data() + 32, static_cast<uInt>(b.size() - 32)));
    // Stored at bytes 28 to 31, lowest byte first.
    for (int i = 0; i < 4; ++i) b[28 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return b;
  };
  // Lowest byte first, as in the file: 100000 is written as A0 86 01 00.
  const auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Exchanges two whole 8-byte records, so that each stays well formed and just their order is
  // wrong.
  const auto swap8 = [](std::vector<uint8_t>& b, size_t x, size_t y) {
    for (int i = 0; i < 8; ++i) std::swap(b[x + i], b[y + i]);
  };
  // Leaves the checksum as it was, so a flip in the body ends in bad_checksum. Mask 0x20 turns the
  // s of "a source" into S, still good text, which the checksum alone can tell from the original.
  const auto byte_flipped = [&](size_t at, uint8_t mask) {
    std::vector<uint8_t> b = good;
    b[at] ^= mask;
    return b;
  };
  // Phrases are numbered from 0, so the word record pointing at phrase 6 is the first number out
  // of range. In the about text, byte 8 is the line break between source and licence.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    PhraseFileError error;
  } cases[] = {
      {"empty", {}, PhraseFileError::too_short},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 31), PhraseFileError::too_short},
      {"magic", byte_flipped(0, 1), PhraseFileError::bad_magic},
      {"version", byte_flipped(8, 2), PhraseFileError::bad_version},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), PhraseFileError::bad_length},
      {"padded", [&] { auto b = good; b.push_back(0); return b; }(), PhraseFileError::bad_length},
      {"phrase count", byte_flipped(16, 1), PhraseFileError::bad_length},
      {"huge word count", byte_flipped(23, 0x80), PhraseFileError::bad_length},
      {"about text", byte_flipped(about + 2, 0x20), PhraseFileError::bad_checksum},
      {"phrase text", byte_flipped(good.size() - 3, 0x20), PhraseFileError::bad_checksum},
      {"a word record", byte_flipped(words + 4, 1), PhraseFileError::bad_checksum},
      {"checksum", byte_flipped(28, 1), PhraseFileError::bad_checksum},
      {"text offset past the end", resealed([&](auto& b) { set32(b, records, 100000); }), PhraseFileError::bad_record},
      {"headword past the end", resealed([&](auto& b) { b[records + 8 * 5 + 5] = 200; }), PhraseFileError::bad_record},
      {"direction", resealed([&](auto& b) { b[records + 4] = 'X'; }), PhraseFileError::bad_record},
      {"phrases out of order", resealed([&](auto& b) { swap8(b, records, records + 8); }), PhraseFileError::bad_record},
      {"word of no phrase", resealed([&](auto& b) { set32(b, words, 6); }), PhraseFileError::bad_record},
      {"empty word", resealed([&](auto& b) { b[words + 5] = 0; }), PhraseFileError::bad_record},
      {"word past its headword", resealed([&](auto& b) { b[words + 4] = 250; }), PhraseFileError::bad_record},
      {"words out of order", resealed([&](auto& b) { swap8(b, words, words + 8); }), PhraseFileError::bad_record},
      {"about without its licence line", resealed([&](auto& b) { b[about + 8] = ' '; }), PhraseFileError::bad_record},
      {"control byte in the text", resealed([&](auto& b) { b[b.size() - 1] = '\n'; }), PhraseFileError::bad_record},
  };
  for (const auto& c : cases) {
    // A copy of exactly its own size on the heap, so that the sanitizer
    // sees any read past it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
    // An empty vector may give a null pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    PhraseBook b;
    // Filled beforehand so that a refusal has to empty the book, not merely leave it untouched.
    b.source = "left over";
    EXPECT_EQ(phrase_file_decode(exact.get(), c.bytes.size(), b), c.error) << c.what;
    EXPECT_TRUE(b.phrases.empty() && b.source.empty()) << c.what;
  }
}

}  // namespace
