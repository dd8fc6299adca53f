// Panel file bytes <-> panel list.
#include "tools/pancomp/panel_image.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns a list of panels into file bytes and back. Building reserves a zeroed index, then appends
// the panels in list order and fills in their index entries. Reading works out where the index
// ends, sorts its entries by offset and decodes the panels through a PanelSource that fetches from
// the byte vector. It then builds the result again and compares, so a true return means the list
// reproduces the input byte for byte.
struct MemoryFile {
  const std::vector<Byte>* bytes;
};

// Returns the number of bytes copied: fewer than length near the end, 0 at or past it. That early
// return also keeps the subtraction from wrapping.
int memory_fetch(void* context, uint32_t offset, int length, Byte* dest) {
  const auto& bytes = *static_cast<MemoryFile*>(context)->bytes;
  if (offset >= bytes.size()) return 0;
  size_t n = std::min<size_t>(static_cast<size_t>(length), bytes.size() - offset);
  std::memcpy(dest, bytes.data() + offset, n);
  return static_cast<int>(n);
}

uint16_t get16(const std::vector<Byte>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

bool panel_image_build(const std::vector<PanelDef>& panels, std::vector<Byte>* out,
                       std::string* error) {
  out->clear();
  if (panels.empty()) {
    *error = "no panels";
    return false;
  }
  int highest = 0;
  for (const auto& p : panels) highest = std::max<int>(highest, p.number);
  std::vector<bool> seen(static_cast<size_t>(highest) + 1, false);
  for (const auto& p : panels) {
    if (seen[p.number]) {
      *error = "panel " + std::to_string(p.number) + " appears twice";
      return false;
    }
    seen[p.number] = true;
  }
  size_t index_size = (static_cast<size_t>(highest) + 1) * kPanelIndexEntry;
  // The index must be in place before the first panel, since an offset is the size of out at that
  // moment. Entries of unused numbers stay 0, which the reader skips.
  out->assign(index_size, 0);
  for (const auto& p : panels) {
    size_t offset = out->size();
    // Must come before the offset is split into two bytes and the line count is cut to 16 bits.
    // The lines appended below can still pass the limit, hence the second check after the loop.
    if (offset + kPanelHeaderSize > kPanelFileLimit || p.lines.size() > 0xFFFF) {
      *error = "the panel file would be larger than 64 KB (at panel " +
               std::to_string(p.number) + ")";
      return false;
    }
    (*out)[p.number * kPanelIndexEntry] = static_cast<Byte>(offset & 0xFF);
    (*out)[p.number * kPanelIndexEntry + 1] = static_cast<Byte>(offset >> 8);
    PanelHeader header = p.header;
    header.line_count = static_cast<uint16_t>(p.lines.size());
    Byte raw[kPanelHeaderSize];
    panel_header_encode(header, raw);
    out->insert(out->end(), raw, raw + kPanelHeaderSize);
    for (const auto& line : p.lines) {
      Byte record[kPanelLineFetch];
      int size = panel_line_encode(line, record);
      out->insert(out->end(), record, record + size);
    }
  }
  if (out->size() > kPanelFileLimit) {
    *error = "the panel file would be " + std::to_string(out->size()) +
             " bytes, more than 64 KB";
    return false;
  }
  return true;
}

bool panel_image_read(const std::vector<Byte>& bytes, std::vector<PanelDef>* panels,
                      std::vector<std::string>* warnings) {
  panels->clear();
  size_t size = std::min<size_t>(bytes.size(), kPanelFileLimit);
  if (bytes.size() > kPanelFileLimit)
    warnings->push_back("the file is larger than 64 KB; what lies past 64 KB is never read");

  // The index runs up to the first panel: the lowest offset that lies past
  // the entries read so far.
  size_t limit = size;
  std::vector<std::pair<uint16_t, uint16_t>> entries;  // (offset, number)
  // With panels 1 and 3 the index holds 0, 8, 0 and a later offset. Entry 1 lowers limit to 8,
  // entry 3 still fits as 2 * 3 + 2 is 8, and entry 4 would need 10, so the loop stops before the
  // panel bytes.
  for (size_t i = 0; 2 * i + 2 <= limit && i <= 0xFFFF; ++i) {
    uint16_t offset = get16(bytes, 2 * i);
    if (offset == 0) continue;
    if (offset >= 2 * i + 2 && offset < limit) limit = offset;
    entries.emplace_back(offset, static_cast<uint16_t>(i));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  MemoryFile file{&bytes};
  PanelSource source{memory_fetch, &file};
  for (const auto& [offset, number] : entries) {
    PanelDef def;
    def.number = number;
    uint32_t at = 0;
    if (!panel_locate(source, number, &def.header, &at)) {
      warnings->push_back("panel " + std::to_string(number) + ": its header lies past the end of the file");
      continue;
    }
    for (int k = 0; k < def.header.line_count; ++k) {
      PanelLine line;
      if (!panel_line_read(source, &at, &line)) {
        warnings->push_back("panel " + std::to_string(number) + ": line " + std::to_string(k + 1) +
                            " of " + std::to_string(def.header.line_count) +
                            " is damaged; it and the lines after it are left out");
        // Lines vary in size, so after a bad one the start of the next is unknown. The panel is
        // kept with the lines read so far.
        break;
      }
      def.lines.push_back(line);
    }
    panels->push_back(std::move(def));
  }
  if (panels->empty()) {
    warnings->push_back("the file holds no readable panel");
    return false;
  }
  std::vector<Byte> again;
  std::string error;
  if (!panel_image_build(*panels, &again, &error)) {
    warnings->push_back(error);
    return false;
  }
  if (again != bytes) {
    warnings->push_back("the file is not laid out as the compiler writes it, or is damaged: "
                        "compiling the dump gives a different file");
    return false;
  }
  return true;
}
