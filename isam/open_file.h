// Inside the engine: what it keeps of one open index file besides the
// handle's own fields. One OpenFile per open handle, reached from it
// (IndexHandle::open_file), taken when the file is opened and given back
// when it is closed: the node cache's record of the file, the upper
// directory and the step hint all live here, so nothing the engine knows of
// a file is found by its descriptor number, and a number the system hands
// out again names a fresh record. Only the buffers themselves are shared by
// every file (node_cache.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "isam/format.h"
#include "platform/files.h"

namespace isam {

struct CacheBuffer;

// Where the entry of the file's last cursor placed in a leaf lies in the
// leaf's bytes, and where those bytes are in the cache: a step to the next
// entry then takes it at once instead of looking the leaf up and walking it
// from its start. It holds while the file's node_changes stands still.
struct StepHint {
  int node = -1;
  int pos = -1;
  int offset = 0;
  std::uint64_t changes = 0;
  const std::uint8_t* leaf = nullptr;  // the leaf's cache buffer bytes; null when not known
};

// For a search in an exclusive file of four levels or more: every entry of
// level 2 in key order over the whole level, each with the level-1 node a
// descent takes when that entry is the first one not below its request
// (upper_directory.cpp). It holds while the file's upper_changes stands
// still and the root and height are those it was built under.
struct UpperDirectory {
  int root = -1;
  int height = 0;
  std::uint64_t changes = 0;
  bool usable = false;                 // false: the level could not be read as sound
  std::vector<std::uint8_t> entries;   // the entries, each as in its node: length byte first
  std::vector<std::uint32_t> at;       // where entry i starts in `entries`
  std::vector<std::int16_t> before;    // the child taken when entry i is the first not below
  int last_child = -1;                 // the child taken when every entry is below
};

// Where an insertion in rising order goes next (insert.cpp): the leaf the
// last single-part entry went into without a split, its place there, and
// what the descent that found the leaf learnt on its way down. An entry
// above that one, below the next entry of the leaf and not above the
// bound, would be led by a descent from the root to the same leaf along
// the same path; it goes there at once. It holds while the file's
// node_changes stands still: any node written or buffer refilled since
// ends it.
struct InsertHint {
  int index = -1;                 // -1: none
  int node = -1;                  // the leaf
  int pos = -1;                   // ordinal of the entry inserted last
  int offset = 0;                 // where that entry lies in the leaf
  std::uint64_t changes = 0;      // node_changes when the hint was kept
  bool bounded = false;           // false: the descent took the last child at every level
  std::uint8_t bound[256];        // the smallest branch entry the descent stopped at, length byte first
  std::int16_t path[kMaxLevels];  // the node passed at each branch level
};

struct OpenFile {
  FileHandle file = -1;
  bool in_use = false;

  // The node cache's record of the file. A buffer filled under an earlier
  // generation (the file's buffers were dropped since, or the record served
  // another file before) is free.
  std::uint32_t generation = 0;
  // Per node number: 1 + the index of its buffer, if one was filled for it
  // (under some generation; only one of the current generation is a hit),
  // else 0. It reaches only as far as the highest node yet filled (a node
  // beyond has no buffer), so that a file opened for a few look-ups does not
  // clear a table for every node a file can have.
  std::vector<std::uint32_t> slot;
  // Buffers that became dirty since the last write-back; some may have been
  // written or reused since, and are skipped.
  std::vector<CacheBuffer*> dirty;

  // Moves on whenever a cached node's bytes may have changed or its buffer
  // gone: a node written, a buffer filled again (for this file or another),
  // forgotten or dropped. What was learnt of a node's layout and place holds
  // while it stands still.
  std::uint64_t node_changes = 0;
  // Moves on whenever a node of level 2 or above is written or the file's
  // buffers are dropped: the upper directory then no longer holds.
  std::uint64_t upper_changes = 0;

  StepHint step;
  InsertHint insert;
  UpperDirectory upper;
  // Blocks 0 .. extent_written - 1 of the nodes are on the disk: written
  // with a node, or as spare zeros. The spare nodes of a file whose writes
  // wait for its close are only counted in the header until then
  // (spares_ensure), and written at the close.
  int extent_written = 0;
};

// A record for a file just opened on fd, with nothing of it cached (one
// given back earlier is taken again). Never null.
OpenFile* open_file_take(FileHandle fd);
// The file is closed, or its open failed: its buffers are forgotten without
// being written, and the record may serve the next file opened.
void open_file_give_back(OpenFile* f);

}  // namespace isam
