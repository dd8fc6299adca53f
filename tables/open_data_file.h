// Inside the table layer: what it keeps of one open data file besides its
// descriptor. One OpenDataFile per open exclusive table, reached from it
// (TableDesc::open_data), taken when the data file is opened and given back
// when it is closed: the copy of the file's bytes in memory (data_file.cpp)
// and the slot last read from it (record_read.cpp) live here, so nothing
// the table layer keeps of a file is found by its descriptor number, and a
// number the system hands out again starts with nothing kept. A shared
// table has none: every read goes to the file.
#pragma once

#include <cstdint>
#include <vector>

#include "tables/data_file.h"

// The slot last read from the table, kept for the field reads that follow
// a move while the file is not in memory (record_read.cpp).
struct KeptSlot {
  std::int32_t record = 0;  // 0: nothing kept
  std::uint16_t length = 0;
  std::uint64_t calls = 0;  // file_system_calls() just after the read
  std::vector<Byte> bytes;
};

struct OpenDataFile {
  DataImage image;
  KeptSlot last_slot;
};

// A record with nothing kept. Never null.
OpenDataFile* open_data_file_take();
// The file is closed: what was kept of it goes. Null is ignored.
void open_data_file_give_back(OpenDataFile* f);
