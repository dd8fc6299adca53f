// Fuzz target: the input is an index file. It is written to disk, opened in
// both modes and walked every way the engine offers (first/next, last/prev,
// finds for keys taken from the input, a reread), then checked. Nothing may
// read out of bounds, crash or walk for ever.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "isam/index_check.h"
#include "isam/isam.h"
#include "platform/files.h"

namespace {

std::string scratch_path() {
  static std::string p = "/tmp/isam-fuzz-" + std::to_string(getpid()) + ".idx";
  return p;
}

void walk(IndexHandle* h, const std::uint8_t* data, std::size_t size) {
  static char buf[kIdxMaxPayload];
  for (int index : {1, 2, 17}) {
    int n = 0;
    for (std::int16_t r = idx_first(h, index, buf, sizeof buf); r == kIdxOk && n < 5000;
         r = idx_next(h, index, buf, sizeof buf))
      ++n;
    n = 0;
    for (std::int16_t r = idx_last(h, index, buf, 16); r == kIdxOk && n < 5000; r = idx_prev(h, index, buf, 16)) ++n;
    idx_reread(h, index, buf, sizeof buf);
  }
  // Keys from the tail of the input.
  char key[kIdxMaxKeyText + 1];
  std::size_t n = size > 64 ? 64 : size;
  std::memcpy(key, data + size - n, n);
  key[n] = 0;
  for (int index = 1; index <= 3; ++index) {
    idx_find(h, index, key, 0, buf, sizeof buf);
    idx_next(h, index, nullptr, 0);
    idx_prev(h, index, nullptr, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string p = scratch_path();
  FileHandle f = file_create(p.c_str());
  if (f < 0) return 0;
  if (size > 0 && file_write(f, data, size) != static_cast<long>(size)) {
    file_close(f);
    return 0;
  }
  file_close(f);
  isam::index_check_file(p.c_str());
  for (char mode : {'E', 'S'}) {
    IndexHandle h{};
    if (idx_open(&h, p.c_str(), mode) != kIdxOk) continue;
    walk(&h, data, size);
    // One change on the (possibly damaged) tree, then the walks again.
    idx_insert(&h, 1, "FUZZ", 1, data, size > 300 ? 300 : static_cast<int>(size));
    idx_delete(&h, 1, "FUZZ", 1);
    walk(&h, data, size);
    idx_close(&h);
  }
  file_delete(p.c_str());
  return 0;
}
