// The bytes of an index file, and the key order of its entries. All integers
// are little-endian; int16/int32 are signed.
//
// File: block 0 (offset 0, 1024 bytes) is the header block; node n is the
// block at offset 1024 * (n + 1). The file is a whole number of blocks and
// only grows; node numbers 0..32767 are never reused; -1 means no node.
//
// Header block:
//   0..27     IndexHeader (below)
//   28..1019  unused (written as zeros)
//   1020..1021 uint16 busy marker: 13245 (0x33BD) = busy; openers wait on it
//   1022..1023 unused
//
// IndexHeader, 28 bytes: the letters of VALIDATE sit at fixed offsets and
// the fields between them:
//   0  'V'      1  int16 root node      3  'A'    4  int16 reserved
//   6  'L'      7  int16 reserved       9  'I'   10  int16 height (levels)
//   12 'D'     13  int16 next node     15  'A'   16  int32 reserved counter
//   20 'T'     21  int16 extent (node blocks present)
//   23 'E'     24  int32 change counter (+1 at every header write)
//
// Node, 1024 bytes:
//   0  int16 level (0 leaf)     2  int16 count     4  int16 free bytes of the entry area
//   6  int16 first child (branches; 0 in leaves)  8  int16 next   10  int16 prev
//   12..1023 entry area: entries packed in key order, zeros after the last.
//
// Entry: uint8 length L, then L bytes:
//   key (k bytes: the index number 1..20, then the key text), NUL,
//   int32 record number, uint8 part (bits 0-6 number, bit 7 last part),
//   then in a leaf the payload bytes of this part (L - k - 6 of them),
//   in a branch an int16 child (L = k + 8 exactly).
//
// Key order (entry E against a sought key S, record r, part p): bytes of the
// keys as unsigned values, NUL included (a prefix is smaller); then record
// numbers; then, when p's number is 0, equal whatever E's part; otherwise
// E's whole part byte minus p.
#pragma once

#include <cstdint>
#include <cstring>
#include <cstring>

namespace isam {

inline constexpr int kBlockSize = 1024;
inline constexpr int kWorkAreaSize = 1280;  // a node plus room to overflow before a split
inline constexpr int kHeaderSize = 28;
inline constexpr int kBusyMarkerOffset = 1020;
inline constexpr std::uint16_t kBusyMarker = 13245;

inline constexpr int kHdrRoot = 1;
inline constexpr int kHdrHeight = 10;
inline constexpr int kHdrNextNode = 13;
inline constexpr int kHdrReservedCounter = 16;
inline constexpr int kHdrExtent = 21;
inline constexpr int kHdrChangeCounter = 24;
struct SignatureByte {
  int offset;
  std::uint8_t letter;
};
inline constexpr SignatureByte kSignature[8] = {{0, 'V'},  {3, 'A'},  {6, 'L'},  {9, 'I'},
                                                {12, 'D'}, {15, 'A'}, {20, 'T'}, {23, 'E'}};

inline constexpr int kNodeLevel = 0;
inline constexpr int kNodeCount = 2;
inline constexpr int kNodeFree = 4;
inline constexpr int kNodeFirstChild = 6;
inline constexpr int kNodeNext = 8;
inline constexpr int kNodePrev = 10;
inline constexpr int kNodeHeaderSize = 12;
inline constexpr int kEntryArea = kBlockSize - kNodeHeaderSize;
inline constexpr int kMaxEntries = 150;
inline constexpr int kMaxLevels = 20;
inline constexpr int kMaxNode = 32767;
inline constexpr std::uint8_t kLastPart = 0x80;
inline constexpr int kPartBytesBase = 248;  // payload bytes per part = 248 - key length

static_assert(kHdrChangeCounter + 4 == kHeaderSize);
static_assert(kHdrExtent + 2 == 23 && kHdrReservedCounter + 4 == 20);
static_assert(kNodePrev + 2 == kNodeHeaderSize);
static_assert(kEntryArea == 1012);
static_assert(kBusyMarkerOffset + 2 + 2 == kBlockSize);
static_assert(kWorkAreaSize == kBlockSize + 256);

inline std::int16_t get16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline std::int32_t get32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
inline void put16(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline void put32(std::uint8_t* p, std::int32_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

// The header fields a program keeps in memory.
struct IndexHeader {
  std::int16_t root;
  std::int16_t height;
  std::int16_t next_node;
  std::int32_t reserved_counter;
  std::int16_t extent;
  std::int32_t change_counter;
};

// Writes the 28 header bytes (reserved bytes zero).
void header_encode(const IndexHeader& hdr, std::uint8_t* out);
// False when a signature letter is missing.
bool header_signature_ok(const std::uint8_t* in);
IndexHeader header_decode(const std::uint8_t* in);

// Node header accessors on a node image.
inline int node_level(const std::uint8_t* n) { return get16(n + kNodeLevel); }
inline int node_count(const std::uint8_t* n) { return get16(n + kNodeCount); }
inline int node_free(const std::uint8_t* n) { return get16(n + kNodeFree); }
inline int node_first_child(const std::uint8_t* n) { return get16(n + kNodeFirstChild); }
inline int node_next(const std::uint8_t* n) { return get16(n + kNodeNext); }
inline int node_prev(const std::uint8_t* n) { return get16(n + kNodePrev); }
inline int node_used(const std::uint8_t* n) { return kEntryArea - node_free(n); }

// Writes an empty node header (count 0, free 1012, next and prev -1).
void node_init(std::uint8_t* n, int level, int first_child);

// One entry, seen through its length byte at p.
struct EntryView {
  const std::uint8_t* p;  // the length byte
  int length;             // bytes after the length byte
  int key_length;         // k: index byte plus key text, without NUL
  std::int32_t record;
  std::uint8_t part;
  const std::uint8_t* payload;  // leaf payload (or the child bytes in a branch)
  int payload_length;
};
// Reads the entry at p; its well-formedness must have been checked
// (node_check) or established by the engine itself. Inline: every step
// takes its entry through it.
inline EntryView entry_view(const std::uint8_t* p) {
  EntryView e;
  e.p = p;
  e.length = p[0];
  const std::uint8_t* key = p + 1;
  // A checked entry's key text ends inside it.
  const int k = static_cast<int>(std::strlen(reinterpret_cast<const char*>(key)));
  e.key_length = k;
  e.record = get32(key + k + 1);
  e.part = key[k + 5];
  e.payload = key + k + 6;
  e.payload_length = e.length - k - 6;
  return e;
}
// Child of a branch entry.
inline int entry_child(const EntryView& e) { return get16(e.payload); }
// Child of the branch entry whose length byte is at p: its last two bytes
// (a sound branch entry is exactly key + 8 long).
inline int branch_child(const std::uint8_t* p) { return get16(p + 1 + p[0] - 2); }

// Key order of an entry (its length byte at p) against (key, record, part);
// the key is NUL-terminated and begins with its index byte. <0, 0, >0.
// Inline: every step of a descent compares with it.
inline int entry_compare(const std::uint8_t* p, const std::uint8_t* key, std::int32_t record, std::uint8_t part) {
  const std::uint8_t* a = p + 1;
  // Most entries a search passes differ from the request within the index
  // byte and the first few bytes of text: those are compared here, without
  // a call. Past them, keys of one node share long beginnings, and the
  // library's comparison goes through them several bytes at a time (as
  // unsigned bytes, like the rest).
  constexpr int kInline = 8;
  std::size_t i = 0;
  for (;; ++i) {
    if (a[i] != key[i]) return a[i] < key[i] ? -1 : 1;
    if (a[i] == 0) break;  // the same text, ending here
    if (i + 1 == kInline) {
      int c = std::strcmp(reinterpret_cast<const char*>(a + kInline), reinterpret_cast<const char*>(key + kInline));
      if (c != 0) return c < 0 ? -1 : 1;
      i = kInline + std::strlen(reinterpret_cast<const char*>(a + kInline));
      break;
    }
  }
  std::int32_t r = get32(a + i + 1);
  if (r != record) return r < record ? -1 : 1;
  if ((part & 0x7F) == 0) return 0;
  return static_cast<int>(a[i + 5]) - static_cast<int>(part);
}
// Full order of two entries (key, record, whole part byte).
int entry_compare_entries(const std::uint8_t* a, const std::uint8_t* b);
// Whether the entries of a checked node (node_check) rise strictly.
bool node_in_order(const std::uint8_t* n);

// Checks that a node image can be walked safely: count 0..150, free 0..1012,
// each entry inside the used area with its key NUL-terminated and room for
// record number and part, branch entries exactly k + 8 long, the used bytes
// matching free. Returns nullptr when sound, else a short description.
const char* node_check(const std::uint8_t* n);

// Offset (from the node start) of entry number ordinal, walking from the
// first; the node must be sound.
int node_entry_offset(const std::uint8_t* n, int ordinal);

}  // namespace isam
