// The data file (".dtc") of a table: fixed-length record slots, a header
// slot holding the head of the free-record chain, and the chain itself.
// This is the only code that knows the bytes of the file; the table layer
// above it works in record numbers and whole slots, and a reader outside it
// (dicmd) decodes slots with data_decode_slot and reads with the functions
// at the end, which answer with results instead of ending the program.  The
// table layer's every access is one positioned read or write of (part of)
// one slot, except that the bytes of an exclusive table's file are kept in
// memory (DataImage).
//
// Byte layout (all integers little-endian):
//
//   The file is a sequence of slots of record_length bytes (5 or more);
//   slot k starts at byte k * record_length.  There is no signature and no
//   description of the fields: the layout comes only from the declaration
//   of the table, so a file must be opened with the declaration that wrote
//   it.
//
//   slot 0, the header
//     bytes 0-3    int32  number of the first free slot, 0 = none
//     bytes 4..    0x00   (written at creation, never read)
//   slot k >= 1, live record k
//     byte  0      0x00
//     bytes 1..    the fields at their offsets, the first one at offset 1:
//                    text "L":   width bytes of CP850, the unused tail 0x00,
//                                then one byte: the text length 0..width
//                    number "N": 8 bytes, IEEE 754 double
//                    date "F":   8 ASCII digits, year (4) month (2) day (2)
//   slot k >= 1, free
//     byte  0      0xFF
//     bytes 1-4    int32  number of the next free slot, 0 = end of chain
//     bytes 5..    whatever the record held before it was deleted
//
//   The record count is (file length / record_length) - 1; a trailing
//   partial slot is not a record.  A new file is exactly one header slot of
//   zero bytes.  The chain is pushed by a delete and popped by an append,
//   last freed first; the file never shrinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "runtime/counted_string.h"

// --- layout constants --------------------------------------------------

inline constexpr int kFreeHeadOffset = 0;  // header slot: first free slot
inline constexpr int kFreeHeadSize = 4;
inline constexpr int kStatusOffset = 0;    // record slot: status byte
inline constexpr int kFreeLinkOffset = 1;  // free slot: next free slot
inline constexpr int kFreeLinkSize = 4;
inline constexpr int kFirstFieldOffset = 1;
inline constexpr Byte kStatusLive = 0x00;
inline constexpr Byte kStatusFree = 0xFF;

// The smallest slot holds the status byte and the chain link.
inline constexpr int kMinRecordLength = kFreeLinkOffset + kFreeLinkSize;

inline constexpr int kNumberFieldSize = 8;
inline constexpr int kDateFieldSize = 8;

// Storage bytes of one field of the given type letter and width.
constexpr std::uint16_t field_storage_size(char type, std::uint8_t width) {
  switch (type) {
    case 'L': return static_cast<std::uint16_t>(width + 1);
    case 'N': return kNumberFieldSize;
    case 'F': return kDateFieldSize;
    default: return 0;
  }
}

// Record length of a table whose fields have the given total storage size.
constexpr std::uint16_t record_length_for(int field_bytes) {
  int length = kFirstFieldOffset + field_bytes;
  return static_cast<std::uint16_t>(length < kMinRecordLength ? kMinRecordLength : length);
}

static_assert(kFreeHeadOffset + kFreeHeadSize <= kMinRecordLength);
static_assert(kFreeLinkOffset == kStatusOffset + 1);
static_assert(kMinRecordLength == 5);
static_assert(sizeof(double) == kNumberFieldSize);
static_assert(record_length_for(0) == 5);                              // no fields
static_assert(record_length_for(field_storage_size('F', 0)) == 9);     // one date
static_assert(record_length_for(field_storage_size('L', 36)) == 38);   // the dictionary
static_assert(field_storage_size('X', 10) == 0);

// --- little-endian integers --------------------------------------------

inline std::int32_t get_le32(const Byte* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

inline void put_le32(Byte* p, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
  p[2] = static_cast<Byte>(v >> 16);
  p[3] = static_cast<Byte>(v >> 24);
}

// --- decoding slots -----------------------------------------------------

// What the status byte of a record slot says.
enum class SlotKind {
  kLive,   // 0x00: a record
  kFree,   // 0xFF: a slot of the free-record chain
  kOther,  // any other byte: damage
};

// One record slot, decoded.
struct DecodedSlot {
  SlotKind kind;
  Byte status;             // the status byte as found
  std::int32_t free_link;  // kFree: the next free slot, 0 = end of the chain
  const Byte* record;      // the slot's bytes: a field stands at its offset
                           // (FieldDesc::offset, the first one at 1)
};

// Decodes a whole slot (record_length bytes, at least kMinRecordLength).
inline DecodedSlot data_decode_slot(const Byte* slot) {
  const Byte status = slot[kStatusOffset];
  const SlotKind kind = status == kStatusLive ? SlotKind::kLive
                        : status == kStatusFree ? SlotKind::kFree
                                                : SlotKind::kOther;
  return DecodedSlot{kind, status, kind == SlotKind::kFree ? get_le32(slot + kFreeLinkOffset) : 0, slot};
}

// The head of the free-record chain held by a header slot.
inline std::int32_t data_decode_free_head(const Byte* header) { return get_le32(header + kFreeHeadOffset); }

// --- access to one data file -------------------------------------------
//
// The operations below end the program through error_exit on every
// failure, with the error number of the table layer: 30 a read failed,
// 31 a write failed, 102 a slot position cannot be reached.  Damage found
// in the file (a free chain that leaves the file or meets a live record,
// a header slot cut short) is refused the same way, before anything is
// written.

// The bytes of an exclusive table's data file are read whole at its first
// access (files up to 32 MB; larger ones are read slot by slot as a shared
// table's are), kept in step by every write through this file, and served
// to the reads: the same bytes the file would give, without a system call.
// The table is open for this program alone (its index holds the exclusive
// lock), so no other program writes the file. Each open exclusive table
// has its own (open_data_file.h).
struct DataImage {
  enum class State : std::uint8_t {
    kUnread,    // not read yet, or forgotten: read whole at the next access
    kInMemory,  // bytes holds the file
    kNotKept,   // the file would not fit, or could not be read whole
  };
  State state = State::kUnread;
  Byte* bytes = nullptr;
  std::size_t length = 0;    // the file's length
  std::size_t capacity = 0;  // bytes allocated
};

// image: where an exclusive table's copy is kept; null for a shared table
// and for a reader that trusts nothing (every access then goes to the file).
struct DataFile {
  FileHandle file;
  std::uint16_t record_length;
  DataImage* image = nullptr;
};

// Forgets the copy (its bytes are freed): the file is read again at the
// next access. For a file that was changed other than through DataFile, or
// whose change was undone. Null is ignored.
void data_image_forget(DataImage* image);

// Whether reads of the file are served from memory now: its copy is kept.
inline bool data_in_memory(DataFile data) {
  return data.image != nullptr && data.image->state == DataImage::State::kInMemory;
}

// Number of whole slots in the file, the header slot included.  A failing
// length query ends with error 30.
std::int64_t data_slot_count(DataFile data);

// The file length in bytes (error 30 when it cannot be had).
std::int64_t data_length(DataFile data);

// Reads the head of the free-record chain (error 30 when it cannot be read).
std::int32_t data_read_free_head(DataFile data);

// Writes the head of the free-record chain (error 31).
void data_write_free_head(DataFile data, std::int32_t head);

// Reads size bytes from the start of slot n into buffer.  Result: true when
// all of them were read, false when the file ends first (n beyond the
// last slot); a failing read ends with read_error, an unreachable position
// with seek_error.
// Slot n of a file in memory where it lies there, valid until the next
// write through the file; null when the file is not in memory or the slot
// not whole in it.
inline const Byte* data_slot_in_memory(DataFile data, std::int32_t n) {
  if (!data_in_memory(data) || n < 0) return nullptr;
  const std::size_t offset = static_cast<std::size_t>(n) * data.record_length;
  return offset + data.record_length <= data.image->length ? data.image->bytes + offset : nullptr;
}

// A whole slot of a file in memory is copied here without a call; every
// other read goes through data_read_slot_any, with the same answers.
bool data_read_slot_any(DataFile data, std::int32_t n, Byte* buffer, std::uint16_t size,
                        int read_error, int seek_error);
inline bool data_read_slot(DataFile data, std::int32_t n, Byte* buffer, std::uint16_t size,
                           int read_error, int seek_error) {
  if (data_in_memory(data) && n >= 0) {
    const std::size_t offset = static_cast<std::size_t>(n) * data.record_length;
    if (offset + size <= data.image->length) {
      std::memcpy(buffer, data.image->bytes + offset, size);
      return true;
    }
  }
  return data_read_slot_any(data, n, buffer, size, read_error, seek_error);
}

// Writes size bytes at the start of slot n (error 31 when fewer go out,
// error 102 when the position cannot be reached).
void data_write_slot(DataFile data, std::int32_t n, const Byte* buffer, std::uint16_t size);

// Marks slot n free with next as its chain link: writes the first five
// bytes of the slot (error 31 / 102 as above).
void data_write_free_slot(DataFile data, std::int32_t n, std::int32_t next);

// Writes the header slot of a new file: record_length zero bytes taken
// from zeros (which must hold that many).  Write errors are not reported
// here; a file left without its header slot refuses its first append with
// error 30 (the chain head cannot be read).
void data_write_new_header(DataFile data, const Byte* zeros);

// Pops the head of the free-record chain for an append.  head is the
// current head (not 0).  Refuses with error 30 a head outside the file or
// one that names a slot that is not free (a damaged or looping chain), so
// that an append never writes over a live record.  Writes the slot's link
// as the new head.  One read of the slot's first bytes: the file length is
// not asked.
void data_pop_free_slot(DataFile data, std::int32_t head);

// Writes the record in buffer as the new slot n at the end of the file
// (over a partial slot there, which is no record).  When the write falls
// short (a full disk) the file is cut back to n slots, so that no partial
// slot stays behind; result false.
bool data_append_slot(DataFile data, std::int32_t n, const Byte* buffer);

// The same for count records in buffer (count * record_length bytes) as the
// new slots n, n + 1, ..., in one write; cut back to n slots when it falls
// short.
bool data_append_slots(DataFile data, std::int32_t n, const Byte* buffer, std::int32_t count);

// --- reading without ending the program --------------------------------
//
// For a reader that holds no lock and trusts nothing (dicmd reads while a
// dictionary program writes the files): these only read, serve nothing from
// the in-memory copy of an exclusive table, answer with results and leave
// every decision to the caller.  -errno is the system's error number,
// negated, as platform/files.h gives it.

// How many records the whole slots of a data file make, and whether a
// partial slot follows them.
struct DataShape {
  int error = 0;             // 0, or -errno when the length cannot be had
  std::int32_t records = 0;  // whole slots beyond the header slot
  bool partial_slot = false;
};
DataShape data_shape(DataFile data);

// Reads slot n (0 the header slot) whole into buffer, record_length bytes.
// 1: read; 0: the file ends before the slot does; -errno: the read failed
// (-EINVAL for a negative n).
int data_read_whole_slot(DataFile data, std::int32_t n, Byte* buffer);

// A data file read whole, in one go: the header slot and every whole slot
// there was when the read began.  A file cut short meanwhile gives the
// slots that were still there.
struct DataContents {
  int error = 0;  // 0, or -errno when the length or a read failed
  std::uint16_t record_length = 0;
  std::vector<Byte> bytes;    // whole slots only, the header slot first
  bool partial_slot = false;  // a partial slot followed them
  std::int32_t records() const {
    return bytes.empty() ? 0 : static_cast<std::int32_t>(bytes.size() / record_length - 1);
  }
  // The header slot's chain head; 0 for a file without a whole header slot.
  std::int32_t free_head() const { return bytes.empty() ? 0 : data_decode_free_head(bytes.data()); }
  // Record n's slot, n in 1 .. records().
  const Byte* slot(std::int32_t n) const { return bytes.data() + static_cast<std::size_t>(n) * record_length; }
};
DataContents data_read_whole(DataFile data);

// A hint that slot n will be read soon: of an exclusive table whose bytes
// are in memory, the memory of the slot is asked for now, so that reading
// several records met along an index waits for them together rather than
// one after another. Reads nothing from the file and changes nothing.
inline void data_prefetch_slot(DataFile data, std::int32_t n) {
  if (n < 1 || !data_in_memory(data)) return;
  const std::size_t offset = static_cast<std::size_t>(n) * data.record_length;
  if (offset + data.record_length > data.image->length) return;
  __builtin_prefetch(data.image->bytes + offset);
  __builtin_prefetch(data.image->bytes + offset + data.record_length - 1);
}
