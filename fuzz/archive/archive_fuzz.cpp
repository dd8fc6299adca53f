// Fuzz target: the reader of the dictionary archive dic.cmp.
//
// Input: a mode byte, then
//   0  an archive file as it is (also read through archive_read_file);
//   1  an archive file whose header check value the harness puts right, so
//      that the checks behind it are reached;
//   2  a payload (the records an archive's stream inflates to), which the
//      harness packs into a well-formed archive: header, counts, both check
//      values and a zlib stream, so that the entry checks are reached.
//
// Nothing may crash or read outside the input. Whatever the reader accepts
// must be a list the converter could have written: the encoder takes it,
// and its archive decodes to the same list. An archive the encoder writes
// from the records of a payload must be accepted.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/archive/dic_archive.h"

namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t crc_of(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

[[noreturn]] void breach(const char* what) {
  std::fprintf(stderr, "archive reader: %s\n", what);
  std::abort();
}

// What the reader accepted goes through the encoder and back.
void round_trip(const std::vector<EntryValue>& values) {
  std::vector<std::uint8_t> again;
  if (!archive_encode(values, again)) breach("accepted values the encoder refuses");
  std::vector<EntryValue> back;
  if (archive_decode(again.data(), again.size(), back) != ArchiveError::ok) breach("refused the encoder's archive");
  if (back != values) breach("the encoder's archive decodes to other values");
}

// The archive of a payload: the header the converter writes, with a count
// of the length-prefixed records the payload holds.
std::vector<std::uint8_t> pack(const std::uint8_t* payload, std::size_t size, int level) {
  std::uint32_t count = 0;
  for (std::size_t at = 0; at < size; at += 1 + payload[at]) ++count;
  uLongf stream = compressBound(static_cast<uLong>(size));
  std::vector<std::uint8_t> file(kArchiveHeaderSize + stream);
  if (compress2(file.data() + kArchiveHeaderSize, &stream, payload, static_cast<uLong>(size), level) != Z_OK)
    return {};
  file.resize(kArchiveHeaderSize + stream);
  std::uint8_t* h = file.data();
  static constexpr std::uint8_t kMagic[8] = {0x64, 0x69, 0x63, 0x63, 0x6D, 0x70, 0x1A, 0x00};
  std::memcpy(h, kMagic, sizeof kMagic);
  h[8] = static_cast<std::uint8_t>(kArchiveVersion);
  put32(h + 12, count);
  put32(h + 16, static_cast<std::uint32_t>(size));
  put32(h + 20, static_cast<std::uint32_t>(stream));
  put32(h + 24, crc_of(payload, size));
  put32(h + 28, crc_of(h, 28));
  return file;
}

// The records of a payload, as far as they go.
std::vector<EntryValue> records_of(const std::uint8_t* payload, std::size_t size) {
  std::vector<EntryValue> values;
  for (std::size_t at = 0; at < size;) {
    std::size_t length = payload[at++];
    if (length > size - at) return {};
    values.emplace_back(reinterpret_cast<const char*>(payload + at), length);
    at += length;
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  std::vector<std::uint8_t> file(data + 1, data + size);
  std::vector<EntryValue> values;
  if (mode == 1 && file.size() >= kArchiveHeaderSize) put32(file.data() + 28, crc_of(file.data(), 28));
  if (mode == 2) {
    // The compression level from the last byte: the reader must take any.
    int level = file.empty() ? 9 : file.back() % 10;
    std::vector<EntryValue> records = records_of(file.data(), file.size());
    file = pack(data + 1, size - 1, level);
    if (file.empty()) return 0;
    std::vector<std::uint8_t> written;
    if (archive_encode(records, written)) {
      std::vector<EntryValue> back;
      if (archive_decode(written.data(), written.size(), back) != ArchiveError::ok || back != records)
        breach("refused or changed what the encoder wrote");
    }
  }

  ArchiveError e = archive_decode(file.data(), file.size(), values);
  if (e == ArchiveError::ok) {
    round_trip(values);
  } else if (!values.empty()) {
    breach("refused, yet gave values back");
  }

  if (mode == 0) {
    // The same bytes read from a file give the same answer.
    static const std::string path = "/tmp/archive-fuzz-" + std::to_string(getpid()) + ".cmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    bool written = file.empty() || std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (std::fclose(f) != 0 || !written) return 0;
    std::vector<EntryValue> from_file;
    bool io_failed = false;
    if (archive_read_file(path, from_file, io_failed) != e || io_failed || from_file != values)
      breach("the file reader disagrees with the memory reader");
    std::remove(path.c_str());
  }
  return 0;
}
