// Phrases and fragments from the bilingual dictionary.
#include "tools/phrases/apertium_phrases.h"

#include <cstring>

#include "dictionary/dictionary_files.h"
#include "dictionary/entry_value.h"
#include "dictionary/typed_word.h"
#include "dictionary/word_forms.h"
#include "platform/cp850.h"
#include "platform/files.h"

// Turns the pairs of both transducer files into two results: a phrase book, and the set of entry
// values that are only pieces of those phrases. Both are worked out from one ApertiumDictionary,
// so apertium_dictionary_read has to succeed before either is asked for. The fragments are found
// by cutting each phrase down to its first word and putting the result through the same stored
// form as the single words, so that the two can be compared. Writing the file stands apart:
// phrase_file_put takes finished bytes and knows nothing of the dictionary.
const char kPhraseSource[] = "apertium-spa-ast, Apertium's Spanish-Asturian dictionary, apertium.org";
const char kPhraseLicence[] = "GNU General Public License, version 2 of the License (GPL-2)";

namespace {

constexpr char kPackage[] = "apertium-spa-ast";

// Characters of a UTF-8 text.
size_t characters(const std::string& utf8) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are skipped: "sicasí" is 7 bytes but
  // counts 6.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool has_letter(const std::string& utf8) {
  // Bytes from 0x80 up count as letters, so accented text passes; a text of only ASCII digits,
  // signs and blanks, such as "1 000", does not.
  for (unsigned char c : utf8)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) return true;
  return false;
}

bool is_phrase(const BilingualPair& p) {
  return p.source.find(' ') != std::string::npos || characters(p.source) > kHeadwordWidth ||
         characters(p.target) > kTranslationWidth;
}

// Without a blank, find gives npos and substr returns the whole text.
std::string first_word(const std::string& text) { return text.substr(0, text.find(' ')); }

// The text before its first comma or semicolon, where the converter parts
// the translations of a line ("otramiente," gave OTRAMIENTE).
std::string first_item(const std::string& text) {
  const std::string item = text.substr(0, text.find_first_of(",;"));
  // When nothing but blanks is left, npos + 1 wraps to 0 and the result is empty, which
  // fragment_values skips.
  return item.substr(0, item.find_last_not_of(' ') + 1);
}

// The Castilian value a pair (Castilian, Asturian) of the word list would
// have been stored as, and its Asturian mirror; false when the converter
// would store neither.
bool pair_values(const std::string& castilian, const std::string& asturian, EntryValue* forward,
                 EntryValue* mirror) {
  std::string headword, translation, key;
  if (!cp850_from_utf8(castilian, Cp850Lack::kRefuse, &headword) ||
      !cp850_from_utf8(asturian, Cp850Lack::kRefuse, &translation))
    return false;
  const std::string there = stored_translation(translation);
  const std::string back = stored_translation(headword);
  if (typeable_headword(headword, &key) != HeadwordFault::kNone) return false;
  *forward = entry_value(kDirectionCastilian, key, there);
  // An empty mirror tells the caller there is none, though the function still returns true for the
  // Castilian value.
  mirror->clear();
  std::string mirror_key;
  // The mirror makes the Asturian side a headword, so it has to be a single word that passes the
  // same headword test; "col piquín" gets none.
  if (there.find(' ') == std::string::npos && typeable_headword(there, &mirror_key) == HeadwordFault::kNone)
    *mirror = entry_value(kDirectionAsturian, mirror_key, back);
  return true;
}

}  // namespace

bool apertium_dictionary_read(ApertiumDictionary& dictionary, std::string* problem) {
  const std::string dir = word_forms_data_dir();
  // Reading stops at the first file that fails, so the problem names that one; the dictionary may
  // then be half filled.
  if (!bilingual_pairs_read(dir + "/spa-ast.autobil.bin", dictionary.castilian, problem) ||
      !bilingual_pairs_read(dir + "/ast-spa.autobil.bin", dictionary.asturian, problem)) {
    *problem += std::string(" (Debian package ") + kPackage + ")";
    return false;
  }
  return true;
}

PhraseBook apertium_phrase_book(const ApertiumDictionary& dictionary) {
  PhraseBook book;
  book.source = kPhraseSource;
  book.licence = kPhraseLicence;
  for (const BilingualPair& p : dictionary.castilian)
    if (is_phrase(p) && has_letter(p.source) && has_letter(p.target))
      book.phrases.push_back({kDirectionCastilian, p.source, p.target});
  // A pair found in both files is entered twice, once under each direction.
  for (const BilingualPair& p : dictionary.asturian)
    if (is_phrase(p) && has_letter(p.source) && has_letter(p.target))
      book.phrases.push_back({kDirectionAsturian, p.source, p.target});
  return book;
}

std::set<EntryValue> fragment_values(const ApertiumDictionary& dictionary) {
  // Every pair of both directions as (Castilian, Asturian).
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const BilingualPair& p : dictionary.castilian) pairs.emplace_back(p.source, p.target);
  // Swapped, so that the Castilian text comes first here too.
  for (const BilingualPair& p : dictionary.asturian) pairs.emplace_back(p.target, p.source);

  // Has to be complete before the second loop, since a phrase may come ahead of the single word
  // that clears its fragment.
  std::set<EntryValue> whole;  // what the dictionary gives a word alone
  for (const auto& [castilian, asturian] : pairs) {
    if (castilian.find(' ') != std::string::npos) continue;
    EntryValue forward, mirror;
    if (pair_values(castilian, asturian, &forward, &mirror)) whole.insert(forward);
  }
  std::set<EntryValue> out;
  for (const auto& [castilian, asturian] : pairs) {
    if (castilian.find(' ') == std::string::npos) continue;
    // The cuts often coincide, which the set absorbs: "col piquín" gives itself and "col", each
    // twice.
    for (const std::string& translation :
         {asturian, first_word(asturian), first_item(asturian), first_item(first_word(asturian))}) {
      if (translation.empty()) continue;
      EntryValue forward, mirror;
      // For "sin embargo" the value of (sin, sicasí) is looked up; if "sin" alone also translates
      // so, the entry is a real one and neither it nor its mirror is taken.
      if (!pair_values(first_word(castilian), translation, &forward, &mirror) || whole.count(forward)) continue;
      out.insert(forward);
      if (!mirror.empty()) out.insert(mirror);
    }
  }
  return out;
}

bool phrase_file_put(const std::vector<uint8_t>& bytes, std::string* problem) {
  const std::string part = std::string(kPhraseFile) + ".new";
  // Clears what a broken-off run may have left under this name; the result is ignored, as there is
  // usually nothing to delete.
  file_delete(part.c_str());
  const FileHandle f = file_create_new(part.c_str());
  // A negative handle is the negated error number, hence strerror(-f) below.
  if (f < 0) {
    *problem = part + " cannot be made: " + std::strerror(-f);
    return false;
  }
  const bool written = file_write(f, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  // The close is tested first so that it happens even after a short write; an error that shows
  // only on closing also counts as a failed write.
  if (file_close(f) != 0 || !written) {
    file_delete(part.c_str());
    *problem = part + " cannot be written";
    return false;
  }
  // The old file is touched only here, once the new one is completely written and closed.
  if (file_rename(part.c_str(), kPhraseFile) != 0) {
    file_delete(part.c_str());
    *problem = std::string(kPhraseFile) + " cannot be put in place";
    return false;
  }
  return true;
}
