// Encoder, decoder and search of the phrase file.
#include "dictionary/phrase_file.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "dictionary/accent_folding.h"
#include "dictionary/dictionary_files.h"
#include "dictionary/entry_value.h"
#include "platform/cp850.h"
#include "platform/files.h"

namespace {

constexpr uint8_t kMagic[8] = {0x64, 0x69, 0x63, 0x66, 0x72, 0x73, 0x1A, 0x00};
// Phrase records and word records share this size, which is why the decoder can find both tables
// from one product over their counts.
constexpr size_t kRecordSize = 8;
// The limit comes from the record layout, where each length is a single byte. The casts to uint8_t
// in the encoder lose nothing only because fits enforces it.
constexpr size_t kMaxText = 255;

uint32_t crc_of(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// Shifting writes the least byte first whatever the host's own byte order: 0x01020304 goes out as
// 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller must have checked that four bytes are there. Each byte is widened before its shift,
// since a byte promoted to int and shifted by 24 could run into the sign bit.
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Counting each byte from 0x80 up as a letter keeps a multi-byte UTF-8 character from being split.
// Digits, blanks and ASCII punctuation part words.
bool is_word_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// The words of a headword: (offset, length) of each run of word bytes.
std::vector<std::pair<size_t, size_t>> words_of(const std::string& text) {
  // Offsets and lengths are in bytes, not characters: "d'un llau" gives (0,1), (2,2) and (5,4).
  std::vector<std::pair<size_t, size_t>> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !is_word_byte(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && is_word_byte(static_cast<unsigned char>(text[i]))) ++i;
    // Text that ends in separators leaves i equal to start on the last round; the test keeps that
    // empty run out.
    if (i > start) out.emplace_back(start, i - start);
  }
  return out;
}

// Encoder and decoder both apply this test, so a text that is packed also passes when read back.
// Bytes from 0x80 up are let through without checking that they form valid UTF-8.
bool fits(const std::string& text) {
  if (text.empty() || text.size() > kMaxText) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

bool direction_valid(char d) { return d == kDirectionCastilian || d == kDirectionAsturian; }

bool phrase_less(const Phrase& a, const Phrase& b) {
  // The key only views the strings of its phrase, so it must not outlive the comparison.
  const auto key = [](const Phrase& p) {
    return std::make_tuple(static_cast<unsigned char>(p.direction), std::string_view(p.headword),
                           std::string_view(p.translation));
  };
  // std::string_view compares as unsigned bytes (char_traits<char>::compare
  // is memcmp-like for ordering).
  return key(a) < key(b);
}

// Word records sorted by direction, folded word, phrase.
struct WordSort {
  char direction;
  std::string key;
  uint32_t phrase;
  uint8_t at, length;
  // The place and length are left out of the order on purpose: two occurrences of a word in one
  // headword then compare equal and collapse to one record. Which occurrence survives is not
  // fixed, since std::sort does not keep equal elements in their order.
  bool operator<(const WordSort& o) const {
    return std::tie(direction, key, phrase) < std::tie(o.direction, o.key, o.phrase);
  }
};

}  // namespace

// These keys are not stored in the file, yet its word records are sorted by them. A change in the
// folding can therefore make the decoder refuse files written before it as out of order.
std::string phrase_word_key(const std::string& utf8_word) {
  std::string cp850;
  cp850_from_utf8(utf8_word, Cp850Lack::kMark, &cp850);
  return accent_fold(cp850);
}

// Only the phrases and the two about lines of the book are used; its words and keys are ignored
// and the index is built afresh.
void phrase_file_encode(const PhraseBook& book, std::vector<uint8_t>& out) {
  std::vector<Phrase> phrases;
  for (const Phrase& p : book.phrases)
    if (direction_valid(p.direction) && fits(p.headword) && fits(p.translation) && !words_of(p.headword).empty())
      phrases.push_back(p);
  // This must come before the words are indexed, because a word record names its phrase by its
  // position in the sorted list.
  std::sort(phrases.begin(), phrases.end(), phrase_less);
  // Phrases are dropped only when direction, headword and translation all agree; one headword with
  // two translations stays as two phrases.
  phrases.erase(std::unique(phrases.begin(), phrases.end(),
                            [](const Phrase& a, const Phrase& b) {
                              return !phrase_less(a, b) && !phrase_less(b, a);
                            }),
                phrases.end());
  std::vector<WordSort> words;
  for (size_t i = 0; i < phrases.size(); ++i)
    for (const auto& [at, length] : words_of(phrases[i].headword))
      words.push_back({phrases[i].direction, phrase_word_key(phrases[i].headword.substr(at, length)),
                       static_cast<uint32_t>(i), static_cast<uint8_t>(at), static_cast<uint8_t>(length)});
  std::sort(words.begin(), words.end());
  // A word twice in one headword ("de boca en boca") is one record.
  words.erase(std::unique(words.begin(), words.end(),
                          [](const WordSort& a, const WordSort& b) { return !(a < b) && !(b < a); }),
              words.end());

  // Neither line may contain an LF itself: the decoder splits at the LF and accepts exactly one.
  const std::string about = book.source + "\n" + book.licence;
  std::string text;
  std::vector<uint8_t> body(about.begin(), about.end());
  for (const Phrase& p : phrases) {
    // The offset is taken before the texts are appended, so it points at this headword. If the
    // first phrase has 7 and 5 bytes, the second gets offset 12.
    put32(body, static_cast<uint32_t>(text.size()));
    body.push_back(static_cast<uint8_t>(p.direction));
    body.push_back(static_cast<uint8_t>(p.headword.size()));
    body.push_back(static_cast<uint8_t>(p.translation.size()));
    body.push_back(0);
    text += p.headword + p.translation;
  }
  for (const WordSort& w : words) {
    put32(body, w.phrase);
    body.push_back(w.at);
    body.push_back(w.length);
    body.push_back(0);
    body.push_back(0);
  }
  body.insert(body.end(), text.begin(), text.end());

  // Eight bytes of magic and six integers make up the 32 of kPhraseHeaderSize. The decoder reads
  // these fields at fixed offsets, so their order must not change.
  out.assign(kMagic, kMagic + 8);
  put32(out, kPhraseVersion);
  put32(out, static_cast<uint32_t>(about.size()));
  put32(out, static_cast<uint32_t>(phrases.size()));
  put32(out, static_cast<uint32_t>(words.size()));
  put32(out, static_cast<uint32_t>(text.size()));
  put32(out, crc_of(body.data(), body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

const char* phrase_file_error_text(PhraseFileError error) {
  switch (error) {
    case PhraseFileError::ok: return "sound";
    case PhraseFileError::too_short: return "too short for a phrase file";
    case PhraseFileError::bad_magic: return "not a phrase file";
    case PhraseFileError::bad_version: return "written by a newer version";
    case PhraseFileError::bad_length: return "its length does not match its header (cut short or padded)";
    case PhraseFileError::bad_checksum: return "its checksum is wrong (damaged)";
    case PhraseFileError::bad_record: return "a phrase or word record is wrong (damaged)";
  }
  return "?";
}

// Everything is unpacked into a local book that is moved out only at the end, so a failure at any
// step leaves the caller's book empty.
PhraseFileError phrase_file_decode(const uint8_t* data, size_t size, PhraseBook& book) {
  book = PhraseBook{};
  if (size < kPhraseHeaderSize) return PhraseFileError::too_short;
  if (std::memcmp(data, kMagic, 8) != 0) return PhraseFileError::bad_magic;
  if (get32(data + 8) != kPhraseVersion) return PhraseFileError::bad_version;
  // The lengths are held in 64 bits so that the sum below cannot wrap, even if a damaged header
  // gives the largest value in each field.
  const uint64_t about = get32(data + 12), count = get32(data + 16), word_count = get32(data + 20),
                 text_size = get32(data + 24);
  const uint64_t expected = kPhraseHeaderSize + about + kRecordSize * (count + word_count) + text_size;
  // Once this passes, both tables and the text are known to lie inside data, and the pointers
  // below rely on it.
  if (size > kPhraseMaxLength || expected != size) return PhraseFileError::bad_length;
  if (crc_of(data + kPhraseHeaderSize, size - kPhraseHeaderSize) != get32(data + 28))
    return PhraseFileError::bad_checksum;

  PhraseBook b;
  const char* about_text = reinterpret_cast<const char*>(data + kPhraseHeaderSize);
  const std::string about_line(about_text, about);
  const size_t cut = about_line.find('\n');
  if (cut == std::string::npos || about_line.find('\n', cut + 1) != std::string::npos)
    return PhraseFileError::bad_record;
  b.source = about_line.substr(0, cut);
  b.licence = about_line.substr(cut + 1);
  const uint8_t* records = data + kPhraseHeaderSize + about;
  const uint8_t* word_records = records + kRecordSize * count;
  const char* text = reinterpret_cast<const char*>(word_records + kRecordSize * word_count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* r = records + kRecordSize * i;
    const uint64_t at = get32(r), h = r[5], t = r[6];
    Phrase p;
    p.direction = static_cast<char>(r[4]);
    // The offset is tested against text_size before it is subtracted, so the difference cannot
    // wrap. With 100 bytes of text, offset 90 and lengths 6 and 5 are refused, as 11 exceeds the
    // 10 left.
    if (!direction_valid(p.direction) || h == 0 || t == 0 || r[7] != 0 || at > text_size || h + t > text_size - at)
      return PhraseFileError::bad_record;
    p.headword.assign(text + at, h);
    p.translation.assign(text + at + h, t);
    if (!fits(p.headword) || !fits(p.translation)) return PhraseFileError::bad_record;
    // Demanding a strict rise refuses duplicates as well as disorder.
    if (!b.phrases.empty() && !phrase_less(b.phrases.back(), p)) return PhraseFileError::bad_record;
    b.phrases.push_back(std::move(p));
  }
  for (uint64_t i = 0; i < word_count; ++i) {
    const uint8_t* r = word_records + kRecordSize * i;
    PhraseBook::WordRecord w;
    const uint32_t phrase = get32(r);
    w.at = r[4];
    w.length = r[5];
    // The phrase number has to be checked before it is used as an index just below.
    if (phrase >= count || w.length == 0 || r[6] != 0 || r[7] != 0) return PhraseFileError::bad_record;
    w.phrase = phrase;
    const Phrase& p = b.phrases[phrase];
    if (static_cast<size_t>(w.at) + w.length > p.headword.size()) return PhraseFileError::bad_record;
    std::string key = phrase_word_key(p.headword.substr(w.at, w.length));
    if (!b.words.empty()) {
      // This reference points into b.words and is good only until the push_back below, which may
      // move the elements.
      const PhraseBook::WordRecord& last = b.words.back();
      const char d0 = b.phrases[last.phrase].direction;
      if (std::tie(d0, b.keys.back(), last.phrase) >= std::tie(p.direction, key, w.phrase))
        return PhraseFileError::bad_record;
    }
    // Words and keys grow together: keys[i] belongs to words[i], and with_word depends on that.
    b.words.push_back(w);
    b.keys.push_back(std::move(key));
  }
  book = std::move(b);
  return PhraseFileError::ok;
}

// The search needs words and keys as the decoder fills them; a book with phrases alone finds
// nothing. The pointers returned lead into phrases and hold only while that vector is left
// unchanged.
std::vector<const Phrase*> PhraseBook::with_word(char direction, const std::string& word) const {
  const std::string key = accent_fold(word);
  // The first record of (direction, key) and those after it.
  size_t lo = 0, hi = words.size();
  // A lower-bound search written out by hand, since the sort key is spread over phrases and keys.
  // With no match, lo stops where the key would stand and the loop after it collects nothing.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (std::tie(phrases[words[mid].phrase].direction, keys[mid]) < std::tie(direction, key)) lo = mid + 1;
    else hi = mid;
  }
  std::vector<uint32_t> found;
  for (size_t i = lo; i < words.size() && phrases[words[i].phrase].direction == direction && keys[i] == key; ++i)
    found.push_back(words[i].phrase);
  // In file order.
  std::sort(found.begin(), found.end());
  std::vector<const Phrase*> out;
  for (uint32_t n : found) out.push_back(&phrases[n]);
  return out;
}

size_t PhraseBook::count(char direction) const {
  return static_cast<size_t>(
      std::count_if(phrases.begin(), phrases.end(), [direction](const Phrase& p) { return p.direction == direction; }));
}

bool phrase_file_read(PhraseBook& book, std::string* problem, const std::string& directory) {
  // The pointer is used without a test, so it must not be null. A false return with this string
  // still empty means that there is no file.
  problem->clear();
  book = PhraseBook{};
  const std::string name = directory.empty() ? std::string(kPhraseFile) : directory + "/" + kPhraseFile;
  // The installer writes the file as spelled: where that name is missing
  // there is none, and the directory is not listed for another spelling
  // of it at each look-up (a listing of a shared mount costs a round to
  // its server).
  if (::access(name.c_str(), F_OK) != 0 && errno == ENOENT) return false;
  // Failures of access other than a missing name go on to here, so that the open can report their
  // reason.
  const FileHandle f = file_open(name.c_str(), FileAccess::kRead);
  if (f == kFileNotFound) return false;
  if (f < 0) {
    *problem = name + " cannot be opened: " + std::strerror(-f);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  bool failed = false;
  for (;;) {
    const long n = file_read(f, chunk, sizeof chunk);
    // A flag rather than a return, so that the handle is closed in one place for every outcome.
    if (n < 0) { failed = true; break; }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    // Never more than a sound file can be: a huge file from a shared
    // directory is refused before it is read whole.
    if (bytes.size() > kPhraseMaxLength) break;
  }
  file_close(f);
  if (failed) {
    *problem = name + " cannot be read";
    return false;
  }
  // A file cut off by the size limit above cannot pass here, because the decoder refuses any size
  // over kPhraseMaxLength. An empty file is refused as too short before its data pointer is read.
  const PhraseFileError error = phrase_file_decode(bytes.data(), bytes.size(), book);
  if (error != PhraseFileError::ok) {
    *problem = name + " is refused: " + phrase_file_error_text(error);
    return false;
  }
  return true;
}
