// Walks an index file image and lists what is wrong with it.
#include "isam/index_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "isam/format.h"
#include "platform/files.h"

namespace isam {

namespace {

struct Checker {
  const unsigned char* bytes;
  std::size_t size;
  IndexCheckReport report;
  IndexHeader hdr{};
  int blocks = 0;                  // node blocks present in the image
  std::vector<char> sound;         // per node: 1 sound, 0 broken, -1 not looked at
  std::vector<char> in_tree;

  // The format attribute counts the implicit this as argument 1, hence 4 and 5. Text beyond 255
  // bytes is cut.
  void problem(int node, bool damage, const char* fmt, ...) __attribute__((format(printf, 4, 5))) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    report.problems.push_back({node, damage, buf});
  }

  // Block 0 is the header, so node n starts n + 1 blocks in: with 1024-byte blocks, node 2 is at
  // 3072. The number is not checked here; callers do that first.
  const std::uint8_t* node(int n) const { return bytes + static_cast<std::size_t>(kBlockSize) * (n + 1); }

  // The verdict is kept in sound, so a broken node is reported once however many checks ask about
  // it. A number outside the file gives false without a report.
  bool node_ok(int n) {
    if (n < 0 || n >= blocks) return false;
    if (sound[n] < 0) {
      const char* why = node_check(node(n));
      sound[n] = why == nullptr;
      if (why != nullptr) problem(n, true, "%s", why);
    }
    return sound[n] == 1;
  }

  // Entry offsets of a sound node.
  std::vector<int> entries(int n) {
    // An entry is a length byte plus that many bytes, so a length byte of 12 moves the offset by
    // 13. The walk has no bounds check of its own, which is why node_ok must have passed.
    std::vector<int> out;
    const std::uint8_t* p = node(n);
    int off = kNodeHeaderSize;
    for (int i = 0; i < node_count(p); ++i) {
      out.push_back(off);
      off += 1 + p[off];
    }
    return out;
  }

  // Walks one level from its first node; returns the chain.
  std::vector<int> level_chain(int first, int level) {
    std::vector<int> chain;
    // Covers this walk alone and catches loops; in_tree lasts over all levels and catches a node
    // that two levels share.
    std::vector<char> seen(static_cast<std::size_t>(blocks), 0);
    int prev = -1;
    // Kept across nodes, so the first entry of a node is also compared with the last one of the
    // node before.
    const std::uint8_t* last_entry = nullptr;
    int last_node = -1;
    for (int n = first; n != -1;) {
      if (n < 0 || n >= blocks || n >= hdr.next_node) {
        problem(prev, true, "next link to node %d, outside the nodes handed out", n);
        break;
      }
      if (seen[n]) {
        problem(prev, true, "next links loop back to node %d", n);
        break;
      }
      seen[n] = 1;
      // The next link of a broken node cannot be followed, so the chain ends here; node_ok has
      // already reported why.
      if (!node_ok(n)) break;
      const std::uint8_t* p = node(n);
      if (node_level(p) != level) problem(n, true, "level %d on level %d", node_level(p), level);
      if (node_prev(p) != prev) problem(n, true, "prev link %d, expected %d", node_prev(p), prev);
      if (in_tree[n]) problem(n, true, "node reached twice");
      in_tree[n] = 1;
      chain.push_back(n);
      std::vector<int> es = entries(n);
      for (std::size_t i = 0; i < es.size(); ++i) {
        const std::uint8_t* e = p + es[i];
        // Equal entries are reported too, not only those out of order.
        if (last_entry != nullptr && entry_compare_entries(e, last_entry) <= 0)
          problem(n, true, "entry %zu not above the entry before it%s", i,
                  last_node == n ? "" : " (in the node before)");
        last_entry = e;
        last_node = n;
        int index = e[1];
        if (index < 1 || index > 21) problem(n, true, "entry %zu: index number %d", i, index);
        EntryView v = entry_view(e);
        // Insertion allows index 17 one more byte of key text than the others. key_length includes
        // the index byte, so a length of 100 means 99 bytes of text.
        int max_text = index == 17 ? 100 : 99;
        if (v.key_length - 1 > max_text) problem(n, true, "entry %zu: key text of %d bytes", i, v.key_length - 1);
        // Insertion cuts payloads by the same sum, so a longer key leaves less room in each part.
        // Branch entries carry a child number and are left out.
        if (level == 0 && v.payload_length > kPartBytesBase - v.key_length)
          problem(n, true, "entry %zu: %d payload bytes in one part", i, v.payload_length);
      }
      if (node_first_child(p) != 0 && level == 0) problem(n, false, "leaf with a first child %d", node_first_child(p));
      prev = n;
      n = node_next(p);
    }
    return chain;
  }

  // The children of branch b in order.
  std::vector<int> children(int b) {
    // A branch with n entries has n + 1 children: the first child comes from the node header, the
    // others from the entries.
    std::vector<int> out;
    const std::uint8_t* p = node(b);
    out.push_back(node_first_child(p));
    for (int off : entries(b)) out.push_back(entry_child(entry_view(p + off)));
    return out;
  }

  // Every entry of child c must lie in (low, high] as a descent for that
  // entry compares: a first part (part number 0) meets a bound of the same
  // key and record number as equal, whatever the bound's part byte. Once
  // its payload is deleted, a bound copied from a middle part stays in the
  // branch, and the single part of a later payload under the same key and
  // record number is routed in front of it, where every search looks.
  // The separators of a branch child are bounds, not entries a search
  // looks for: they take the full order (part byte and all), as the
  // entries of one node do. A split of a branch can leave a bound of a
  // payload's middle part above a bound of that key's part byte 0x80, and
  // every request still meets both where its own part sends it.
  void check_range(int b, int c, const std::uint8_t* low, const std::uint8_t* high) {
    if (c < 0 || c >= blocks || !node_ok(c)) return;
    const std::uint8_t* p = node(c);
    const bool bounds = node_level(p) > 0;
    bool below = false;
    bool above = false;
    for (int off : entries(c)) {
      EntryView v = entry_view(p + off);
      const std::uint8_t* key = p + off + 1;
      if (bounds) {
        if (low != nullptr && entry_compare_entries(low, p + off) >= 0) below = true;
        if (high != nullptr && entry_compare_entries(high, p + off) < 0) above = true;
        continue;
      }
      if (low != nullptr && entry_compare(low, key, v.record, v.part) >= 0) below = true;
      if (high != nullptr && entry_compare(high, key, v.record, v.part) < 0) above = true;
    }
    if (below) problem(c, true, "entries below the range its parent %d routes here", b);
    if (above) problem(c, true, "entries above the range its parent %d routes here", b);
  }

  // Strings together the children of the whole branch level, which must equal the chain below. If
  // one branch names 3, 5, 8 and its right neighbour 8, 9, the shared 8 is taken once, giving 3,
  // 5, 8, 9.
  void check_branch_level(const std::vector<int>& chain, const std::vector<int>& below) {
    std::vector<int> expected;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      int b = chain[i];
      const std::uint8_t* p = node(b);
      std::vector<int> kids = children(b);
      std::vector<int> es = entries(b);
      bool has_next = i + 1 < chain.size();
      // A split branch keeps its last entry; that entry's child is the right
      // neighbour's first child and is reached through the neighbour.
      bool shared_last = has_next && !es.empty() && kids.back() == node_first_child(node(chain[i + 1]));
      for (std::size_t j = 0; j < kids.size(); ++j) {
        if (j + 1 == kids.size() && shared_last) break;
        // Child j lies between entries j - 1 and j. The outermost children have no bound on their
        // outer side within this branch.
        const std::uint8_t* low = j == 0 ? nullptr : p + es[j - 1];
        const std::uint8_t* high = j < es.size() ? p + es[j] : nullptr;
        check_range(b, kids[j], low, high);
        expected.push_back(kids[j]);
      }
      if (has_next && !es.empty() && !shared_last)
        problem(b, true, "last child %d is not the right neighbour's first child", kids.back());
    }
    std::size_t i = 0;
    for (; i < expected.size() && i < below.size(); ++i) {
      if (expected[i] != below[i]) {
        problem(below[i], true, "node %d of the level below is not the child its parents name (%d)", below[i],
                expected[i]);
        // One missing child shifts all that follow, so only the first difference is reported. With
        // 3, 5, 8 expected and 3, 8 found, that is 8 in the place of 5.
        return;
      }
    }
    // Here one list is the start of the other, so at most one of these two reports is made, for
    // the first surplus node.
    if (i < below.size()) problem(below[i], true, "node not named by any parent");
    if (i < expected.size()) problem(expected[i], true, "child named by a parent but not on the level");
  }

  // Follows each payload across leaf borders, since its parts may continue in the next node. Three
  // parts carry the bytes 0, 1 and 0x82, the last being number 2 with the last-part flag; an entry
  // without payload starts and ends its group at once.
  void check_parts(const std::vector<int>& leaves) {
    const std::uint8_t* group = nullptr;  // part 0 of the payload being followed
    int expect = 0;
    int group_node = -1;
    for (int n : leaves) {
      const std::uint8_t* p = node(n);
      for (int off : entries(n)) {
        const std::uint8_t* e = p + off;
        EntryView v = entry_view(e);
        ++report.entries;
        // Comparing with part number 0 matches on key and record number whatever the part byte;
        // the + 1 skips the length byte.
        bool continues = group != nullptr && entry_compare(e, group + 1, entry_view(group).record, 0) == 0;
        if (group != nullptr && !continues)
          problem(group_node, true, "payload ends without its last part (part %d missing)", expect);
        if (!continues) {
          if ((v.part & 0x7F) != 0) problem(n, true, "payload part %d without its first part", v.part & 0x7F);
          group = e;
          group_node = n;
          expect = v.part & 0x7F;
        } else if ((v.part & 0x7F) != expect) {
          problem(n, true, "payload part %d where part %d belongs", v.part & 0x7F, expect);
          // Counting resumes from the part found, so one gap gives one report: after 0, 2 the next
          // part expected is 3.
          expect = v.part & 0x7F;
        }
        ++expect;
        if (v.part & kLastPart) group = nullptr;
      }
    }
    // No later entry exposes an unfinished payload at the very end of the leaves.
    if (group != nullptr) problem(group_node, true, "payload ends without its last part (part %d missing)", expect);
  }

  void run() {
    if (size < static_cast<std::size_t>(kHeaderSize)) {
      problem(-1, true, "file shorter than the header");
      return;
    }
    // Says only that there were bytes to judge; a wrong signature still makes clean() false
    // through its damage entry.
    report.readable = true;
    if (!header_signature_ok(bytes)) {
      problem(-1, true, "not an index file (signature missing)");
      return;
    }
    hdr = header_decode(bytes);
    report.height = hdr.height;
    report.nodes = hdr.next_node;
    if (size % kBlockSize != 0) problem(-1, true, "file length %zu is not a whole number of blocks", size);
    // The header block is not a node and a partial last block is not counted: 4096 and 4100 bytes
    // both give 3. Less than one block would give -1 without the test.
    blocks = size >= static_cast<std::size_t>(kBlockSize) ? static_cast<int>(size / kBlockSize) - 1 : 0;
    if (size >= static_cast<std::size_t>(kBlockSize) && get16(bytes + kBusyMarkerOffset) == static_cast<std::int16_t>(kBusyMarker))
      problem(-1, false, "busy marker set");
    if (hdr.height < 1 || hdr.height > kMaxLevels) {
      problem(-1, true, "height %d", hdr.height);
      return;
    }
    if (hdr.next_node < 1 || hdr.next_node > hdr.extent)
      problem(-1, true, "next node %d outside 1..extent %d", hdr.next_node, hdr.extent);
    if (hdr.extent > blocks) problem(-1, true, "extent %d but %d node blocks in the file", hdr.extent, blocks);
    // Only a note: spares_ensure writes a block before it raises the extent, so an interrupted
    // update can leave such blocks.
    if (hdr.extent < blocks) problem(-1, false, "%d node blocks beyond the extent", blocks - hdr.extent);
    if (hdr.root < 0 || hdr.root >= blocks || hdr.root >= hdr.next_node) {
      problem(-1, true, "root %d outside the nodes handed out", hdr.root);
      return;
    }
    sound.assign(static_cast<std::size_t>(blocks), -1);
    in_tree.assign(static_cast<std::size_t>(blocks), 0);
    // First node of each level, down the first children.
    std::vector<int> firsts;
    // firsts runs from the root down, so level l is at height - 1 - l: with height 3 the leaves
    // are at firsts[2].
    int n = hdr.root;
    for (int level = hdr.height - 1; level >= 0; --level) {
      if (n < 0 || n >= blocks || !node_ok(n)) {
        problem(n, true, "first node of level %d unusable", level);
        return;
      }
      firsts.push_back(n);
      if (node_level(node(n)) != level) {
        problem(n, true, "level %d where level %d belongs", node_level(node(n)), level);
        return;
      }
      if (level > 0) n = node_first_child(node(n));
    }
    if (node_next(node(hdr.root)) != -1) problem(hdr.root, true, "root with a right neighbour");
    std::vector<int> above;
    for (int level = hdr.height - 1; level >= 0; --level) {
      std::vector<int> chain = level_chain(firsts[static_cast<std::size_t>(hdr.height - 1 - level)], level);
      // The root level has no parents to compare with; for the others, above still holds the level
      // just walked.
      if (level < hdr.height - 1) check_branch_level(above, chain);
      if (level == 0) check_parts(chain);
      above = chain;
    }
    // node_allocate can write the header before the new node is linked, so a stopped insertion may
    // leave one of these. The blocks bound keeps the index inside in_tree when the header claims
    // too much.
    for (int i = 0; i < hdr.next_node && i < blocks; ++i)
      if (!in_tree[i]) problem(i, false, "node handed out but not in the tree");
    for (int i = hdr.next_node; i < hdr.extent && i < blocks; ++i) {
      const std::uint8_t* p = node(i);
      for (int b = 0; b < kBlockSize; ++b) {
        if (p[b] != 0) {
          problem(i, false, "spare node not zero");
          break;
        }
      }
    }
  }
};

}  // namespace

// The image must stay in place during the call only; the report keeps no pointers into it.
IndexCheckReport index_check_image(const unsigned char* bytes, std::size_t size) {
  Checker c{bytes, size, {}, {}, 0, {}, {}};
  c.run();
  return c.report;
}

IndexCheckReport index_check_file(const char* path) {
  IndexCheckReport report;
  FileHandle f = file_open(path, FileAccess::kRead);
  if (f < 0) {
    report.problems.push_back({-1, true, std::string("cannot open: ") + std::strerror(-f)});
    return report;
  }
  std::int64_t len = file_length(f);
  // A failed length query gives an empty buffer here and is caught below with the read errors. An
  // empty file passes that test and is reported as shorter than the header.
  std::vector<unsigned char> bytes(len > 0 ? static_cast<std::size_t>(len) : 0);
  long got = bytes.empty() ? 0 : file_pread(f, bytes.data(), bytes.size(), 0);
  file_close(f);
  // A short read is refused, since the rest of the buffer would be zeros that are not in the file.
  if (len < 0 || got < 0 || static_cast<std::size_t>(got) != bytes.size()) {
    report.problems.push_back({-1, true, "cannot read the file"});
    return report;
  }
  return index_check_image(bytes.data(), bytes.size());
}

}  // namespace isam
