// Encoding of index headers and nodes, and the key order of entries.
#include "isam/format.h"

#include <cstring>

namespace isam {

void header_encode(const IndexHeader& hdr, std::uint8_t* out) {
  // Clearing first is what makes the reserved int16s at offsets 4 and 7 go out as zeros, since no
  // put below touches them. Nothing past byte 27 is written, so the busy marker at 1020 keeps its
  // value.
  std::memset(out, 0, kHeaderSize);
  for (const SignatureByte& s : kSignature) out[s.offset] = s.letter;
  put16(out + kHdrRoot, hdr.root);
  put16(out + kHdrHeight, hdr.height);
  put16(out + kHdrNextNode, hdr.next_node);
  put32(out + kHdrReservedCounter, hdr.reserved_counter);
  put16(out + kHdrExtent, hdr.extent);
  put32(out + kHdrChangeCounter, hdr.change_counter);
}

bool header_signature_ok(const std::uint8_t* in) {
  for (const SignatureByte& s : kSignature)
    if (in[s.offset] != s.letter) return false;
  return true;
}

IndexHeader header_decode(const std::uint8_t* in) {
  IndexHeader hdr;
  hdr.root = get16(in + kHdrRoot);
  hdr.height = get16(in + kHdrHeight);
  hdr.next_node = get16(in + kHdrNextNode);
  hdr.reserved_counter = get32(in + kHdrReservedCounter);
  hdr.extent = get16(in + kHdrExtent);
  hdr.change_counter = get32(in + kHdrChangeCounter);
  return hdr;
}

// Sets only the 12 header bytes; whatever the entry area held stays there.
void node_init(std::uint8_t* n, int level, int first_child) {
  put16(n + kNodeLevel, level);
  put16(n + kNodeCount, 0);
  put16(n + kNodeFree, kEntryArea);
  put16(n + kNodeFirstChild, first_child);
  put16(n + kNodeNext, -1);
  put16(n + kNodePrev, -1);
}

int entry_compare_entries(const std::uint8_t* a, const std::uint8_t* b) {
  EntryView eb = entry_view(b);
  // Passing part 0 makes entry_compare stop after key and record number. Passing eb.part would not
  // do: 0x80 has number 0 and would equal any part. The whole bytes are subtracted below, so part
  // 0x01 against 0x82 gives -129.
  int c = entry_compare(a, b + 1, eb.record, 0);
  if (c != 0) return c;
  EntryView ea = entry_view(a);
  return static_cast<int>(ea.part) - static_cast<int>(eb.part);
}

bool node_in_order(const std::uint8_t* n) {
  const int count = node_count(n);
  int off = kNodeHeaderSize;
  // Starting at 1 means a node with no entries or one passes unread. Equal neighbours count as out
  // of order.
  for (int i = 1; i < count; ++i) {
    const int next = off + 1 + n[off];
    if (entry_compare_entries(n + off, n + next) >= 0) return false;
    off = next;
  }
  return true;
}

const char* node_check(const std::uint8_t* n) {
  int level = node_level(n);
  int count = node_count(n);
  int free = node_free(n);
  if (level < 0 || level >= kMaxLevels) return "level out of range";
  if (count < 0 || count > kMaxEntries) return "entry count out of range";
  if (free < 0 || free > kEntryArea) return "free bytes out of range";
  int end = kNodeHeaderSize + (kEntryArea - free);
  int off = kNodeHeaderSize;
  for (int i = 0; i < count; ++i) {
    // Tested before the length byte is read: in a full node end is 1024, one past the block.
    if (off >= end) return "entries run past the used area";
    int len = n[off];
    if (len == 0 || off + 1 + len > end) return "entries run past the used area";
    const std::uint8_t* key = n + off + 1;
    const void* nul = std::memchr(key, 0, static_cast<std::size_t>(len));
    // A key without a NUL gets k = len and so fails the k + 6 test below, which needs room for the
    // NUL, four record bytes and the part. That keeps the strlen in entry_view inside the entry.
    int k = nul == nullptr ? len : static_cast<int>(static_cast<const std::uint8_t*>(nul) - key);
    if (k == 0) return "entry with an empty key";
    if (k + 6 > len) return "entry too short for its key";
    if (level > 0 && len != k + 8) return "branch entry of the wrong length";
    off += 1 + len;
  }
  // Catches a count too small for the used bytes: with free 1000, end is 24, and a count of 0
  // leaves off at 12.
  if (off != end) return "used bytes do not match the free count";
  return nullptr;
}

// An ordinal equal to the count gives the offset just past the last entry.
int node_entry_offset(const std::uint8_t* n, int ordinal) {
  int off = kNodeHeaderSize;
  for (int i = 0; i < ordinal; ++i) off += 1 + n[off];
  return off;
}

}  // namespace isam
