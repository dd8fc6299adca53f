// The dictionary archive dic.cmp: the entry values of the dictionary, ready
// to be stored, packed into one checked, compressed file.  The converter
// writes it from the word list; the installer reads it back and refuses any
// file that is not exactly what the converter wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/entry_value.h"

// One entry value as the dictionary stores it (dictionary/entry_value.h):
// direction letter, headword padded to 15, translation (CP850 bytes, 17 to
// 36 of them).
using EntryValue = std::string;

inline constexpr size_t kArchiveHeaderSize = 32;
inline constexpr uint16_t kArchiveVersion = 1;
inline constexpr size_t kEntryMinLength = kShortestEntry;
inline constexpr size_t kEntryMaxLength = kEntryWidth;
// Far above the real dictionary (about 2 MB of payload); it only keeps a
// damaged length field from asking for gigabytes.
inline constexpr uint32_t kArchiveMaxPayload = 64u << 20;

// True when `value` is an entry value the archive may hold: length 17..36,
// direction "E" or "I", headword initial A-Z, no control byte anywhere.
bool entry_value_valid(const EntryValue& value);

// Packs `values` into an archive.  The values must all be valid and in
// strictly increasing byte order (unsigned), which is the order of the
// dictionary's index; the caller sorts and removes duplicates.  Returns
// false and leaves `out` untouched when they are not.
bool archive_encode(const std::vector<EntryValue>& values, std::vector<uint8_t>& out);

// Why an archive was refused.
enum class ArchiveError {
  ok,
  too_short,       // shorter than the header
  bad_magic,       // not a dictionary archive
  bad_version,     // written by a newer converter
  bad_header,      // header check value wrong, or length fields out of range
  bad_length,      // file length does not match the header (truncated or padded)
  bad_stream,      // the compressed data does not inflate to the stated length
  bad_checksum,    // payload CRC-32 wrong
  bad_entry,       // an entry is invalid, out of order, or the count is wrong
};

// A short text for the error, in Castilian like the installer's messages.
const char* archive_error_text(ArchiveError error);

// Unpacks an archive held whole in memory.  On success fills `values` (in
// index order) and returns ArchiveError::ok; on any fault returns the error
// and leaves `values` empty.  Never reads outside [data, data + size).
ArchiveError archive_decode(const uint8_t* data, size_t size, std::vector<EntryValue>& values);

// Reads the file at `path` and decodes it.  A file that cannot be read is
// reported as too_short with `io_failed` set.
ArchiveError archive_read_file(const std::string& path, std::vector<EntryValue>& values,
                               bool& io_failed);

// Writes `bytes` to `path` (replacing it).  Returns false on any failure.
bool archive_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
