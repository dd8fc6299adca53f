// The scratch ring of 40 string buffers that every string-valued operation
// draws its result from.
#include <cstring>

#include "runtime/counted_string.h"

namespace {
Byte ring[kScratchBuffers][kScratchSize];
int ring_index = 0;
}  // namespace

CountedString temp_string() {
  ring_index = (ring_index == kScratchBuffers - 1) ? 0 : ring_index + 1;
  return ring[ring_index];
}

void temp_release() {
  ring_index = (ring_index == 0) ? kScratchBuffers - 1 : ring_index - 1;
}

CountedString string_from_text(const char* text) {
  CountedString s = temp_string();
  size_t n = std::strlen(text);
  if (n > 255) n = 255;
  s[0] = static_cast<Byte>(n);
  std::memcpy(s + 1, text, n);
  return s;
}
