// Fuzzes the panel file reader: every panel the index names and every chain
// is read as help reads it, lines with their placeholders replaced and
// rectangles cut to the screen; and a file the compiler's dump calls exact
// must compile back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/panel_format.h"
#include "tools/pancomp/key_names.h"
#include "tools/pancomp/panel_image.h"
#include "tools/pancomp/panel_source.h"

namespace {

// The fuzz input seen as a panel file. It borrows the bytes, so it must not outlive the call that
// received them.
struct Input {
  const uint8_t* data;
  size_t size;
};

// Serves the reader's requests from memory. A request past the end gets 0, and one that straddles
// it a short count: with 10 bytes, offset 8 and length 4 copy 2.
int fetch(void* context, uint32_t offset, int length, Byte* dest) {
  const auto& in = *static_cast<Input*>(context);
  if (offset + static_cast<uint32_t>(length) > kPanelFileLimit) std::abort();
  if (offset >= in.size) return 0;
  size_t n = in.size - offset < static_cast<size_t>(length) ? in.size - offset : static_cast<size_t>(length);
  std::memcpy(dest, in.data + offset, n);
  return static_cast<int>(n);
}

const std::string& names() {
  static const std::string all = [] {
    std::string s;
    for (int n = 0; n < kPancompKeyCount; ++n) s += pancomp_key_name(n);
    return s;
  }();
  return all;
}

// Follows the next links from one panel. The flags in shown, one for each 16-bit panel number,
// stop a chain that loops, and are cleared first because all chains share the vector.
void read_chain(const PanelSource& source, uint16_t first, std::vector<bool>& shown) {
  uint16_t n = first;
  std::fill(shown.begin(), shown.end(), false);
  shown[n] = true;
  for (;;) {
    PanelHeader h;
    uint32_t at = 0;
    if (!panel_locate(source, n, &h, &at)) return;
    ScreenRect rect;
    // Rows and columns count from 1, ends included: top 20 with height 6 ends on row 25 and
    // passes, height 7 aborts.
    if (panel_rect_on_screen(h, 0, 0, &rect) &&
        (rect.top < 1 || rect.left < 1 || rect.top + rect.height - 1 > 25 || rect.left + rect.width - 1 > 80))
      std::abort();
    for (int k = 0; k < h.line_count; ++k) {
      PanelLine line;
      // A line that cannot be read ends this panel only; the chain still goes on to h.next.
      if (!panel_line_read(source, &at, &line)) break;
      if (line.length > kPanelTextMax) std::abort();
      placeholders_replace(line.text, line.length, names().c_str());
    }
    n = h.next;
    if (n == 0 || shown[n]) return;
    shown[n] = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  PanelSource source{fetch, &in};
  static std::vector<bool> shown(65536);
  // Even empty input tries panel 0; 10 bytes try panels 0 to 5, and 126 or more try 64.
  size_t entries = size / 2 < 64 ? size / 2 + 1 : 64;
  for (size_t n = 0; n < entries; ++n) read_chain(source, static_cast<uint16_t>(n), shown);

  std::vector<Byte> bytes(data, data + size);
  std::vector<PanelDef> panels;
  std::vector<std::string> warnings;
  if (panel_image_read(bytes, &panels, &warnings)) {
    std::vector<PanelDef> again;
    std::vector<SourceMessage> messages;
    std::vector<Byte> rebuilt;
    std::string error;
    // Once the image reads as exact, a failed parse, a failed build or differing bytes each count
    // as a finding.
    if (!panel_source_parse(panel_source_write(panels), &again, &messages) ||
        !panel_image_build(again, &rebuilt, &error) || rebuilt != bytes)
      std::abort();
  }
  return 0;
}
