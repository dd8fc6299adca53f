// The form index's file: made from the generators' paradigms of each
// headword, mapped and read in place.
#include "dictionary/form_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "dictionary/accent_folding.h"
#include "platform/file_modes.h"
#include "dictionary/entry_value.h"
#include "dictionary/typed_word.h"
#include "platform/cp850.h"

namespace {

// Builds a file that maps inflected word forms to their lemma, tags and headword, and answers
// look-ups straight from a read-only mapping of it. The layout is a 64-byte header, the Castilian
// records, the Asturian records, the list of covered headwords, then one area of NUL-ended strings
// that the rest points into by offset. FormIndex::open checks the header and the total size, and
// the other methods rely on those counts but check each string offset themselves. form_index_write
// can take an older index and copies the records of headwords it covers, so that only new
// headwords go through the generators. Writer and reader share fold_key, on which the record order
// and the binary search both depend.
constexpr char kMagic[8] = {'D', 'I', 'C', 'F', 'O', 'R', 'M', 'S'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 64;
// Five 32-bit numbers: the offsets of form, lemma, tags and feminine, then the headword's position
// in the covered list.
constexpr std::size_t kRecordSize = 20;
// Stands for "no feminine". It can't clash with a real offset: offsets are below the string area's
// size, itself a 32-bit number.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Puts the number together byte by byte, lowest first, so neither the alignment of the mapping nor
// the machine's byte order matters: 2C 01 00 00 gives 300.
std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t get64(const unsigned char* p) { return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32; }
// Overwrites four bytes in place; the string must already reach at + 4.
void put32(std::string* out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}
void put64(std::string* out, std::size_t at, std::uint64_t v) {
  put32(out, at, static_cast<std::uint32_t>(v));
  put32(out, at + 4, static_cast<std::uint32_t>(v >> 32));
}
void append32(std::string* out, std::uint32_t v) {
  out->append(4, '\0');
  put32(out, out->size() - 4, v);
}

// The key a form is ordered by: its CP850 spelling, a-z upper-cased,
// accents folded.
std::string fold_key(const std::string& utf8) {
  std::string cp850;
  // Text that can't be converted is its own key. The writer and the look-up both come through
  // here, so they still agree on it.
  if (!cp850_from_utf8(utf8, Cp850Lack::kDrop, &cp850)) return utf8;
  return accent_fold(upper_az(cp850));
}

// Any letter other than "I" counts as Castilian, slot 0. The slot picks both the count and the
// block of records.
int direction_slot(char direction) { return direction == kDirectionAsturian ? 1 : 0; }

const char* const kTransducerFiles[] = {"spa-ast.automorf.bin", "ast-spa.automorf.bin", "ast-spa.autogen.bin",
                                        "spa-ast.autogen.bin"};

}  // namespace

// Hashes the name, size and modification time of each word-form file, not its contents. An index
// whose stored stamp differs from this one is refused by open, so touching or replacing one of
// these files makes the index out of date.
std::uint64_t form_index_transducer_stamp() {
  const char* dir = std::getenv("DIC_WORD_FORMS_DIR");
  const std::string base = dir && *dir ? dir : "/usr/share/apertium/apertium-spa-ast";
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (const char* f : kTransducerFiles) {
    struct stat st {};
    for (const char* c = f; *c; ++c) mix(static_cast<unsigned char>(*c));
    if (::stat((base + "/" + f).c_str(), &st) != 0) {
      // A file that can't be looked up still leaves its mark, so the stamp changes when it appears
      // later.
      mix(0);
      continue;
    }
    mix(static_cast<std::uint64_t>(st.st_size));
    mix(static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
  }
  return h;
}

std::unique_ptr<FormIndex> FormIndex::open(const std::string& path, std::string* problem) {
  // Never through a link, and never waiting on a pipe put in its place:
  // the directory may be a team's, and the file anybody's there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *problem = errno == ENOENT   ? "missing"
               : errno == ELOOP ? path + " is a symbolic link; it is not followed"
                                : path + " cannot be opened: " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the file judged is the very one that gets
  // mapped.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *problem = path + " is not a regular file; it is not read";
    return nullptr;
  }
  // The header is read up to byte 63 before any count is known, so the mapping must be at least
  // that long.
  if (st.st_size < static_cast<off_t>(kHeaderSize)) {
    ::close(fd);
    *problem = path + " is damaged: too short";
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) {
    *problem = path + " cannot be mapped: " + std::strerror(errno);
    return nullptr;
  }
  // From here on the index owns the mapping: each early return below unmaps it through the
  // destructor.
  std::unique_ptr<FormIndex> index(new FormIndex);
  index->bytes_ = static_cast<const unsigned char*>(map);
  index->size_ = size;
  const unsigned char* h = index->bytes_;
  // The checksum at byte 60 covers the 60 bytes before it. It vouches for the header only; damage
  // further on shows up when a string offset is followed.
  if (std::memcmp(h, kMagic, 8) != 0 || get32(h + 8) != kVersion ||
      get32(h + 60) != static_cast<std::uint32_t>(crc32(0, h, 60))) {
    *problem = path + " is damaged: its header fails its check";
    return nullptr;
  }
  index->count_[0] = get32(h + 12);
  index->count_[1] = get32(h + 16);
  index->covered_ = get32(h + 20);
  index->strings_ = get32(h + 24);
  index->data_size_ = get64(h + 28);
  index->data_mtime_ = static_cast<std::int64_t>(get64(h + 36));
  // Summed in 64 bits so that large counts can't wrap round to a matching size. With 2 and 1
  // records, 1 covered headword and 30 string bytes: 64 + 60 + 4 + 30 = 158.
  const std::uint64_t expected = kHeaderSize + kRecordSize * (static_cast<std::uint64_t>(index->count_[0]) + index->count_[1]) +
                                 4ull * index->covered_ + index->strings_;
  if (expected != size) {
    *problem = path + " is damaged: its size is not what its header says";
    return nullptr;
  }
  if (get64(h + 44) != form_index_transducer_stamp()) {
    *problem = path + " was made with other word-form files";
    return nullptr;
  }
  return index;
}

FormIndex::~FormIndex() {
  if (bytes_) ::munmap(const_cast<unsigned char*>(bytes_), size_);
}

// The size and time are those handed to form_index_write. open doesn't compare them, so a caller
// that cares whether the data has changed must ask here.
bool FormIndex::made_from(std::uint64_t size, std::int64_t mtime_ns) const {
  return data_size_ == size && data_mtime_ == mtime_ns;
}

// Reads one string of the string area. False, with out untouched, when the offset lies outside the
// area or no NUL follows before its end, so a damaged offset never leads past the mapping.
bool FormIndex::text(std::uint32_t offset, std::string* out) const {
  const std::size_t area = kHeaderSize + kRecordSize * (static_cast<std::size_t>(count_[0]) + count_[1]) + 4u * covered_;
  if (offset >= strings_) return false;
  const unsigned char* begin = bytes_ + area + offset;
  const void* end = std::memchr(begin, 0, strings_ - offset);
  if (end == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(begin), static_cast<const unsigned char*>(end) - begin);
  return true;
}

// Works in two passes: first the records of each distinct key are found, then the forms are taken
// in the caller's order and matched by exact spelling. Results are added to out, which isn't
// cleared, and some may already be there when false comes back.
bool FormIndex::readings(char direction, const std::vector<std::string>& forms,
                         std::vector<IndexedReading>* out) const {
  const int slot = direction_slot(direction);
  // The Asturian block follows the Castilian one: with 3 Castilian records it begins at 64 + 60 =
  // 124.
  const unsigned char* records = bytes_ + kHeaderSize + (slot == 1 ? kRecordSize * count_[0] : 0);
  const std::uint32_t count = count_[slot];
  std::map<std::string, std::vector<std::uint32_t>> by_key;  // a key's records, sought once
  std::string form;
  for (const std::string& f : forms) {
    const std::string key = fold_key(f);
    if (by_key.count(key)) continue;
    std::uint32_t low = 0, high = count;
    // Finds the first record whose key isn't below the one sought. For CANA among AMA, CANA, CANA,
    // SOL, high falls to 2, then 1, low rises to 1, and the loop below collects records 1 and 2.
    while (low < high) {
      const std::uint32_t mid = low + (high - low) / 2;
      if (!text(get32(records + kRecordSize * mid), &form)) return false;
      if (fold_key(form) < key) low = mid + 1; else high = mid;
    }
    std::vector<std::uint32_t>& found = by_key[key];
    for (std::uint32_t i = low; i < count; ++i) {
      if (!text(get32(records + kRecordSize * i), &form)) return false;
      if (fold_key(form) != key) break;
      found.push_back(i);
    }
  }
  for (const std::string& f : forms) {
    for (std::uint32_t i : by_key[fold_key(f)]) {
      const unsigned char* r = records + kRecordSize * i;
      IndexedReading got;
      if (!text(get32(r), &got.reading.form)) return false;
      // The key ignores accents and case, the answer doesn't: "cana" and "caná" share the key
      // CANA, but each gets only its own records.
      if (got.reading.form != f) continue;
      if (!text(get32(r + 4), &got.reading.lemma) || !text(get32(r + 8), &got.reading.tags)) return false;
      if (get32(r + 12) != kNone && !text(get32(r + 12), &got.feminine)) return false;
      bool seen = false;
      // One lemma with one set of tags is reported once, even across different forms; the first
      // found stays, with its feminine.
      for (const IndexedReading& o : *out)
        seen = seen || (o.reading.lemma == got.reading.lemma && o.reading.tags == got.reading.tags);
      if (!seen) out->push_back(std::move(got));
    }
  }
  return true;
}

bool FormIndex::covered(std::vector<std::string>* out) const {
  const unsigned char* list = bytes_ + kHeaderSize + kRecordSize * (static_cast<std::size_t>(count_[0]) + count_[1]);
  out->clear();
  std::string h;
  for (std::uint32_t i = 0; i < covered_; ++i) {
    if (!text(get32(list + 4u * i), &h)) return false;
    out->push_back(h);
  }
  return true;
}

bool FormIndex::records(char direction, std::vector<Record>* out) const {
  const int slot = direction_slot(direction);
  const unsigned char* records = bytes_ + kHeaderSize + (slot == 1 ? kRecordSize * count_[0] : 0);
  out->clear();
  out->reserve(count_[slot]);
  for (std::uint32_t i = 0; i < count_[slot]; ++i) {
    const unsigned char* r = records + kRecordSize * i;
    const Record rec{get32(r), get32(r + 4), get32(r + 8), get32(r + 12), get32(r + 16)};
    // One bad number rejects the whole block. form_index_write uses headword as a subscript into
    // the covered list without a further check, so this test must stay.
    if (rec.headword >= covered_ || rec.form >= strings_ || rec.lemma >= strings_ || rec.tags >= strings_ ||
        (rec.feminine != kNone && rec.feminine >= strings_))
      return false;
    out->push_back(rec);
  }
  return true;
}

// Makes the whole file in memory, writes it under a temporary name and renames it over path, so a
// failure on the way leaves the earlier index as it was. An old index whose lists can't be read is
// ignored and everything is generated anew, but a bad string met while copying from it ends the
// call with false.
bool form_index_write(const std::string& path, const std::vector<std::string>& headwords, const FormIndex* old,
                      std::uint64_t data_size, std::int64_t data_mtime_ns, std::string* problem) {
  for (Language l : {Language::kCastilian, Language::kAsturian})
    if (!word_forms_available(l, problem)) return false;
  // The records old holds, by the headword they are forms of.
  std::vector<FormIndex::Record> old_records;
  std::map<std::string, std::vector<std::uint32_t>> kept;  // headword: its records in old_records
  if (old != nullptr) {
    std::vector<std::string> old_covered;
    std::vector<FormIndex::Record> recs;
    bool sound = old->covered(&old_covered);
    for (char d : {kDirectionCastilian, kDirectionAsturian}) {
      if (!sound || !old->records(d, &recs)) {
        sound = false;
        break;
      }
      // Both directions go into one list, so the numbers in kept count across the two blocks.
      old_records.insert(old_records.end(), recs.begin(), recs.end());
    }
    if (sound) {
      // A headword without forms needs an entry too, or it would be sent to the generators again
      // at each rebuild.
      for (const std::string& h : old_covered) kept.try_emplace(h);  // covered, maybe without forms
      for (std::uint32_t i = 0; i < old_records.size(); ++i) kept[old_covered[old_records[i].headword]].push_back(i);
    }
  }
  struct Row {
    std::string key;
    std::uint32_t form_at, lemma_at, tags_at, feminine_at, headword;
  };
  std::string strings;
  std::unordered_map<std::string, std::uint32_t> placed;
  // Stores each distinct string once and returns its offset: a first string of 5 characters sits
  // at 0, the next at 6, after the NUL.
  const auto place = [&](const std::string& s) {
    const auto it = placed.find(s);
    if (it != placed.end()) return it->second;
    const auto at = static_cast<std::uint32_t>(strings.size());
    strings += s;
    strings.push_back('\0');
    placed.emplace(s, at);
    return at;
  };
  std::vector<Row> rows[2];
  std::vector<std::uint32_t> covered;
  std::string form, lemma, tags, feminine;
  for (const std::string& h : headwords) {
    // A direction letter and at least one character are needed; anything shorter isn't even listed
    // as covered.
    if (h.size() < 2) continue;
    const char direction = h[0];
    std::vector<Row>& into = rows[direction_slot(direction)];
    const auto number = static_cast<std::uint32_t>(covered.size());
    covered.push_back(place(h));
    // Works on the shared form, lemma, tags and feminine, which must all be set before each call.
    // An empty form adds no record, though its headword stays covered.
    const auto add = [&] {
      if (form.empty()) return;
      into.push_back({fold_key(form), place(form), place(lemma), place(tags),
                      feminine.empty() ? kNone : place(feminine), number});
    };
    const auto it = kept.find(h);
    if (it != kept.end()) {
      for (std::uint32_t i : it->second) {
        const FormIndex::Record& r = old_records[i];
        // Without this, a record that has no feminine would inherit the one before it.
        feminine.clear();
        if (!old->text(r.form, &form) || !old->text(r.lemma, &lemma) || !old->text(r.tags, &tags) ||
            (r.feminine != kNone && !old->text(r.feminine, &feminine))) {
          *problem = "the form index to be made again is damaged";
          return false;
        }
        add();
      }
      continue;
    }
    const Language language = headword_language(direction);
    lemma = lemma_spelling(language, cp850_to_utf8(reinterpret_cast<const unsigned char*>(h.data() + 1), h.size() - 1));
    const std::vector<InflectionRow> paradigm = inflection(language, lemma);
    std::string adjective_feminine;
    // Sought before any row is added, since the feminine singular may stand after rows that need
    // it.
    for (const InflectionRow& r : paradigm)
      if (r.tags == "<adj><f><sg>") adjective_feminine = r.form;
    for (const InflectionRow& r : paradigm) {
      form = r.form;
      tags = r.tags;
      // Only tags that begin with <adj> and contain <f> qualify: <adj><f><pl> carries the feminine
      // singular, <adj><m><sg> carries none.
      const bool feminine_adjective = r.tags.rfind("<adj>", 0) == 0 && r.tags.find("<f>") != std::string::npos;
      feminine = feminine_adjective ? adjective_feminine : std::string();
      add();
    }
  }
  std::string file(kHeaderSize, '\0');
  std::memcpy(file.data(), kMagic, 8);
  put32(&file, 8, kVersion);
  put32(&file, 12, static_cast<std::uint32_t>(rows[0].size()));
  put32(&file, 16, static_cast<std::uint32_t>(rows[1].size()));
  put32(&file, 20, static_cast<std::uint32_t>(covered.size()));
  put32(&file, 24, static_cast<std::uint32_t>(strings.size()));
  put64(&file, 28, data_size);
  put64(&file, 36, static_cast<std::uint64_t>(data_mtime_ns));
  put64(&file, 44, form_index_transducer_stamp());
  // Must come after every other header field, since it covers them all, the zero bytes 52 to 59
  // included.
  put32(&file, 60, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.data()), 60)));
  for (std::vector<Row>& d : rows) {
    // The key order must be the one readings searches by. Equal keys go by spelling, and the
    // stable sort leaves equal spellings in headword order, which decides the reading that comes
    // first.
    std::stable_sort(d.begin(), d.end(), [&strings](const Row& a, const Row& b) {
      return a.key != b.key ? a.key < b.key
                            : std::strcmp(strings.c_str() + a.form_at, strings.c_str() + b.form_at) < 0;
    });
    for (const Row& r : d) {
      append32(&file, r.form_at);
      append32(&file, r.lemma_at);
      append32(&file, r.tags_at);
      append32(&file, r.feminine_at);
      append32(&file, r.headword);
    }
  }
  // Written in the order the headwords were numbered, so that a record's headword number is its
  // position here.
  for (std::uint32_t c : covered) append32(&file, c);
  file += strings;

  // Lies beside the target, so the rename stays within one directory. O_EXCL refuses a name that
  // already exists, a link included, instead of writing through it.
  const std::string temporary = path + "." + std::to_string(::getpid()) + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *problem = temporary + " cannot be made: " + std::strerror(errno);
    return false;
  }
  // The mode the directory calls for, as the dictionary's own files have
  // it (0660 and the directory's group in a team's directory).
  file_settle_new(fd, temporary.c_str());
  std::size_t done = 0;
  // One write may take only part of the data, so it goes on from where the last one stopped.
  while (done < file.size()) {
    const ssize_t n = ::write(fd, file.data() + done, file.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The data is forced to disk before the rename, so that the final name isn't given to a file
  // whose contents might still be lost in a crash.
  const bool written = done == file.size() && ::fsync(fd) == 0;
  // Kept because close may change errno before the message is made.
  const int saved = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    *problem = path + " cannot be written: " + std::strerror(written ? errno : saved);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
