// Fuzz target: the reader of the form index DICCIO.frm (a file that another
// user of a shared directory may have written).
//
// Input: a mode byte, then the file's bytes; with mode 1 the harness puts
// the transducer stamp and the header check right, so that the reads
// behind them are reached.  The file is opened and every way of reading it
// tried: the readings of a few forms in both directions, the covered
// headwords, the records and their texts.  Nothing may crash or read
// outside the file; a record the reader accepts must name a covered
// headword.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dictionary/form_index.h"

namespace {

void put32(std::string* s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 1 && file.size() >= 64) {
    const std::uint64_t stamp = form_index_transducer_stamp();
    put32(&file, 44, static_cast<std::uint32_t>(stamp));
    put32(&file, 48, static_cast<std::uint32_t>(stamp >> 32));
    put32(&file, 60, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.data()), 60)));
  }
  char name[] = "/tmp/form-index-fuzz-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return 0;
  const bool written = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
  ::close(fd);
  if (written) {
    std::string problem;
    if (const auto index = FormIndex::open(name, &problem)) {
      std::vector<IndexedReading> readings;
      for (const char direction : {'E', 'I'}) {
        (void)index->readings(direction, {"cantabamos", "cant\xC3\xA1" "bamos", "casas", ""}, &readings);
        std::vector<FormIndex::Record> records;
        std::vector<std::string> covered;
        if (index->records(direction, &records) && index->covered(&covered)) {
          std::string text;
          for (const FormIndex::Record& r : records) {
            if (r.headword >= covered.size()) std::abort();
            (void)index->text(r.form, &text);
            (void)index->text(r.lemma, &text);
          }
        }
      }
      (void)index->made_from(0, 0);
    }
  }
  ::unlink(name);
  return 0;
}
