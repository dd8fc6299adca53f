// Encoder and decoder of dic.cmp.
//
// File layout (all integers little-endian):
//
//   offset  size  content
//   0       8     magic: 64 69 63 63 6D 70 1A 00 ("diccmp", EOF mark, NUL)
//   8       2     format version, 1
//   10      2     reserved, 0
//   12      4     number of entry values N
//   16      4     payload length P (bytes before compression)
//   20      4     stream length C (bytes of the compressed stream)
//   24      4     CRC-32 (zlib crc32) of the P payload bytes
//   28      4     CRC-32 of bytes 0..27 of this header
//   32      C     the payload as one zlib stream (RFC 1950); the file ends
//                 exactly after it, so its length is 32 + C
//
// Payload: N records, one per entry value, in strictly increasing unsigned
// byte order (the order of the dictionary's index, no duplicates):
//
//   offset  size  content
//   0       1     value length L, 17..36
//   1       L     the value in CP850: direction letter "E" or "I", headword
//                 of 15 characters (initial A-Z, blank padded), translation
//
// So P lies between 18 N and 37 N.  The decoder checks every field, the
// stream end, both checksums and every value before it gives anything back.
#include "tools/archive/dic_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr uint8_t kMagic[8] = {0x64, 0x69, 0x63, 0x63, 0x6D, 0x70, 0x1A, 0x00};
constexpr size_t kOffVersion = 8;
constexpr size_t kOffReserved = 10;
constexpr size_t kOffCount = 12;
constexpr size_t kOffPayloadLength = 16;
constexpr size_t kOffStreamLength = 20;
constexpr size_t kOffPayloadCrc = 24;
constexpr size_t kOffHeaderCrc = 28;
static_assert(sizeof(kMagic) == kOffVersion);
static_assert(kOffHeaderCrc + 4 == kArchiveHeaderSize);
static_assert(kEntryMaxLength <= 255, "a value length must fit its one byte");

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t crc_of(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

bool byte_less(const EntryValue& a, const EntryValue& b) {
  // std::string compares char as unsigned, but say it outright: the index
  // orders keys by unsigned bytes.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = std::memcmp(a.data(), b.data(), n);
  return c < 0 || (c == 0 && a.size() < b.size());
}

}  // namespace

bool entry_value_valid(const EntryValue& value) {
  if (value.size() < kEntryMinLength || value.size() > kEntryMaxLength) return false;
  if (value[0] != kDirectionCastilian && value[0] != kDirectionAsturian) return false;
  if (value[1] < 'A' || value[1] > 'Z') return false;
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool archive_encode(const std::vector<EntryValue>& values, std::vector<uint8_t>& out) {
  std::vector<uint8_t> payload;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!entry_value_valid(values[i])) return false;
    if (i > 0 && !byte_less(values[i - 1], values[i])) return false;
    payload.push_back(static_cast<uint8_t>(values[i].size()));
    payload.insert(payload.end(), values[i].begin(), values[i].end());
  }
  if (payload.size() > kArchiveMaxPayload) return false;

  uLongf stream_length = compressBound(static_cast<uLong>(payload.size()));
  std::vector<uint8_t> file(kArchiveHeaderSize + stream_length);
  if (compress2(file.data() + kArchiveHeaderSize, &stream_length, payload.data(),
                static_cast<uLong>(payload.size()), Z_BEST_COMPRESSION) != Z_OK)
    return false;
  file.resize(kArchiveHeaderSize + stream_length);

  uint8_t* h = file.data();
  std::memcpy(h, kMagic, sizeof(kMagic));
  put16(h + kOffVersion, kArchiveVersion);
  put16(h + kOffReserved, 0);
  put32(h + kOffCount, static_cast<uint32_t>(values.size()));
  put32(h + kOffPayloadLength, static_cast<uint32_t>(payload.size()));
  put32(h + kOffStreamLength, static_cast<uint32_t>(stream_length));
  put32(h + kOffPayloadCrc, crc_of(payload.data(), payload.size()));
  put32(h + kOffHeaderCrc, crc_of(h, kOffHeaderCrc));
  out = std::move(file);
  return true;
}

const char* archive_error_text(ArchiveError error) {
  switch (error) {
    case ArchiveError::ok: return "correcto";
    case ArchiveError::too_short: return "archivo demasiado corto o ilegible";
    case ArchiveError::bad_magic: return "no es un archivo de diccionario";
    case ArchiveError::bad_version: return "version de formato desconocida";
    case ArchiveError::bad_header: return "cabecera danada";
    case ArchiveError::bad_length: return "archivo truncado o con longitud incorrecta";
    case ArchiveError::bad_stream: return "datos comprimidos danados";
    case ArchiveError::bad_checksum: return "suma de control incorrecta";
    case ArchiveError::bad_entry: return "entrada no valida";
  }
  return "error desconocido";
}

ArchiveError archive_decode(const uint8_t* data, size_t size, std::vector<EntryValue>& values) {
  values.clear();
  if (size < kArchiveHeaderSize) return ArchiveError::too_short;
  if (std::memcmp(data, kMagic, sizeof(kMagic)) != 0) return ArchiveError::bad_magic;
  if (get32(data + kOffHeaderCrc) != crc_of(data, kOffHeaderCrc)) return ArchiveError::bad_header;
  if (get16(data + kOffVersion) != kArchiveVersion) return ArchiveError::bad_version;
  const uint32_t count = get32(data + kOffCount);
  const uint32_t payload_length = get32(data + kOffPayloadLength);
  const uint32_t stream_length = get32(data + kOffStreamLength);
  if (get16(data + kOffReserved) != 0 || payload_length > kArchiveMaxPayload ||
      static_cast<uint64_t>(count) * (kEntryMinLength + 1) > payload_length ||
      static_cast<uint64_t>(count) * (kEntryMaxLength + 1) < payload_length)
    return ArchiveError::bad_header;
  if (size - kArchiveHeaderSize != stream_length) return ArchiveError::bad_length;

  // Inflate into a buffer one byte longer than stated, so that a stream that
  // holds more than the header says is caught rather than cut.
  std::vector<uint8_t> payload(static_cast<size_t>(payload_length) + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return ArchiveError::bad_stream;
  z.next_in = const_cast<Bytef*>(data + kArchiveHeaderSize);
  z.avail_in = stream_length;
  z.next_out = payload.data();
  z.avail_out = static_cast<uInt>(payload.size());
  int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.total_out == payload_length && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return ArchiveError::bad_stream;
  if (crc_of(payload.data(), payload_length) != get32(data + kOffPayloadCrc))
    return ArchiveError::bad_checksum;

  std::vector<EntryValue> out;
  out.reserve(count);
  size_t at = 0;
  while (at < payload_length) {
    size_t length = payload[at++];
    if (length > payload_length - at) return ArchiveError::bad_entry;
    EntryValue value(reinterpret_cast<const char*>(payload.data() + at), length);
    at += length;
    if (!entry_value_valid(value)) return ArchiveError::bad_entry;
    if (!out.empty() && !byte_less(out.back(), value)) return ArchiveError::bad_entry;
    out.push_back(std::move(value));
  }
  if (out.size() != count) return ArchiveError::bad_entry;
  values = std::move(out);
  return ArchiveError::ok;
}

ArchiveError archive_read_file(const std::string& path, std::vector<EntryValue>& values,
                               bool& io_failed) {
  io_failed = false;
  values.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    io_failed = true;
    return ArchiveError::too_short;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t n;
  // The stated lengths bound a good file; reading stops a little past the
  // largest possible one, so a huge wrong file is not read whole.
  const size_t limit = kArchiveHeaderSize + compressBound(kArchiveMaxPayload) + 1;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0 && bytes.size() <= limit)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    io_failed = true;
    return ArchiveError::too_short;
  }
  return archive_decode(bytes.data(), bytes.size(), values);
}

bool archive_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  // A temporary file of its own beside the archive, made new (mkstemp: never
  // through a file or link planted there).
  std::string pattern = path + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  const std::string temporary = pattern;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0666 & ~mask);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temporary, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}
