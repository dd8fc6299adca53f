// dictd index and data files.
#include "tools/dictconv/dictd_source.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Gives 0 to 63, or -1 for a character outside the alphabet, which callers must test before
// shifting it in.
int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool read_raw(const std::string& path, std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  content.clear();
  char chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) content.append(chunk, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Inflates every gzip member in turn (a dictzip file is one member whose
// extra field lists its chunks; zlib skips that field).
bool gunzip(const std::string& in, std::string& out) {
  out.clear();
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept only a gzip wrapper.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char chunk[1 << 16];
  int rc = Z_OK;
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof(chunk);
    rc = inflate(&z, Z_NO_FLUSH);
    // Appended before rc is examined, because the call that ends a member can also deliver its
    // last bytes.
    out.append(chunk, sizeof(chunk) - z.avail_out);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      // The reset leaves next_in and avail_in alone, so the next member starts right where this
      // one stopped; bytes there that are no gzip member fail the whole read.
      if (inflateReset(&z) != Z_OK) break;
      continue;
    }
    if (rc != Z_OK) break;
    // Room left in the chunk means zlib holds no more output. A full chunk with no input left goes
    // round again to drain it.
    if (z.avail_in == 0 && z.avail_out != 0) {
      rc = Z_DATA_ERROR;  // the input ended inside a member
      break;
    }
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

bool dictd_number(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    const int d = base64_digit(c);
    // A value above UINT64_MAX >> 6 would lose its top bits in the shift. For "Bk", B gives 1 and
    // k gives 36, so the result is 1 * 64 + 36 = 100.
    if (d < 0 || value > (UINT64_MAX >> 6)) return false;
    value = (value << 6) | static_cast<uint64_t>(d);
  }
  return true;
}

bool dictd_parse_index(const std::string& text, std::vector<DictdIndexLine>& lines,
                       size_t& bad_line) {
  lines.clear();
  bad_line = 0;
  size_t at = 0, number = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Counted before blank lines are skipped, so bad_line matches the line an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // headword TAB offset TAB length [TAB original spelling]
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) {
      bad_line = number;
      return false;
    }
    size_t t3 = line.find('\t', t2 + 1);
    // Without a fourth field the length runs to the end of the line; with one, the original
    // spelling is ignored.
    if (t3 == std::string::npos) t3 = line.size();
    DictdIndexLine entry;
    entry.headword = line.substr(0, t1);
    if (!dictd_number(line.substr(t1 + 1, t2 - t1 - 1), entry.offset) ||
        !dictd_number(line.substr(t2 + 1, t3 - t2 - 1), entry.length)) {
      bad_line = number;
      return false;
    }
    lines.push_back(std::move(entry));
  }
  return true;
}

bool dictd_read_file(const std::string& path, std::string& content, std::string& error) {
  std::string raw;
  // Cleared so that a failure that sets no errno is not reported with a stale reason.
  errno = 0;
  if (!read_raw(path, raw)) {
    error = "cannot read " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
  }
  // Compression is told by the two gzip magic bytes, not by the file name; an empty or one-byte
  // file counts as plain.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1F &&
      static_cast<unsigned char>(raw[1]) == 0x8B) {
    if (!gunzip(raw, content)) {
      error = path + ": damaged or truncated gzip data";
      return false;
    }
    return true;
  }
  content = std::move(raw);
  return true;
}

bool dictd_is_metadata(const std::string& headword) {
  return headword.rfind("00database", 0) == 0 || headword.rfind("00-database", 0) == 0;
}
