// The form index: the word forms of the dictionary's own headwords, made
// once by the generators and kept in a file beside the dictionary
// (DICCIO.frm), so that a look-up finds a form's lemmas without loading an
// analyser (some 20 ms and 11 MB a language).  A form the index lacks (one
// of a lemma that is no headword, a clitic form, a spelling the paradigm
// does not make) is left to the analyser.
//
// The file, little-endian throughout:
//
//   offset  size  field
//        0     8  magic "DICFORMS"
//        8     4  format version, 1
//       12     4  records of the Castilian headwords (direction 'E')
//       16     4  records of the Asturian headwords (direction 'I')
//       20     4  headwords covered, both directions
//       24     4  bytes of the string area
//       28     8  size of DICCIO.dtc when the index was made
//       36     8  its modification time, nanoseconds since 1970
//       44     8  stamp of the transducer files it was made with (a hash
//                 of each file's name, size and modification time)
//       52     8  zero
//       60     4  CRC-32 of bytes 0 to 59
//       64        records: 20 bytes each, 'E' then 'I', each direction in
//                 ascending order of its form folded (accent_folding.h,
//                 over CP850, a-z upper-cased), then of the form's bytes:
//                   4  form        UTF-8, lower case
//                   4  lemma       as the analyser spells it
//                   4  tags        "<vblex><pii><p1><pl>"
//                   4  feminine    an adjective's feminine singular for a
//                                  feminine reading, else 0xFFFFFFFF
//                   4  headword    number of the covered headword it is a
//                                  form of
//                 each of the first four an offset into the string area of
//                 a text that ends with a zero byte
//                 covered headwords: 4 bytes each, the offset of a text
//                 "E" or "I" followed by the headword as stored (CP850)
//                 string area
//
// A file whose size is not what its header says, whose header check fails,
// or any of whose offsets read leaves the string area is refused as a
// whole: the look-up then asks the analyser as if there were no index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/word_forms.h"

inline constexpr char kFormIndexFile[] = "DICCIO.frm";

// The stamp of the transducer files the index is made with and read by.
std::uint64_t form_index_transducer_stamp();

// One reading of the index: the analyser's shape, with the feminine
// singular of an adjective where it has one.
struct IndexedReading {
  WordReading reading;
  std::string feminine;
};

class FormIndex {
 public:
  // The index in path; null with *problem when it is missing ("missing"),
  // damaged or made with other transducer files.
  static std::unique_ptr<FormIndex> open(const std::string& path, std::string* problem);
  ~FormIndex();
  FormIndex(const FormIndex&) = delete;
  FormIndex& operator=(const FormIndex&) = delete;

  // The readings of forms (lower-case UTF-8 spellings, as
  // word_readings_restored reads them), in the order of forms.  False
  // when a record read is damaged.
  bool readings(char direction, const std::vector<std::string>& forms, std::vector<IndexedReading>* out) const;

  // True when the index was made from a data file of this size and time.
  bool made_from(std::uint64_t size, std::int64_t mtime_ns) const;

  // The headwords it covers ("E" or "I" and the headword, CP850); false
  // when damaged.
  bool covered(std::vector<std::string>* out) const;

  // The records of a direction as stored: the offsets of their texts
  // (text() reads them) and the number of their covered headword; false
  // when damaged.
  struct Record {
    std::uint32_t form, lemma, tags, feminine, headword;
  };
  static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
  bool records(char direction, std::vector<Record>* out) const;
  // The text at an offset of the string area; false when it leaves it.
  bool text(std::uint32_t offset, std::string* out) const;

 private:
  FormIndex() = default;
  const unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::uint32_t count_[2] = {0, 0};
  std::uint32_t covered_ = 0;
  std::uint32_t strings_ = 0;
  std::uint64_t data_size_ = 0;
  std::int64_t data_mtime_ = 0;
};

// Writes the index of these headwords ("E" or "I" and the headword as
// stored, CP850, each once) to path, through a file beside it renamed into
// place.  The forms of a headword that old covers are taken from it; the
// others are made by the generators.  False with *problem when it cannot
// be written or the transducers cannot be had.
bool form_index_write(const std::string& path, const std::vector<std::string>& headwords, const FormIndex* old,
                      std::uint64_t data_size, std::int64_t data_mtime_ns, std::string* problem);
