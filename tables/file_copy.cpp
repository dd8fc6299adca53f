// Whole-file copy, used when a table is rebuilt under a working name and
// then copied over the original files.
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "runtime/program.h"
#include "tables/data_file.h"
#include "tables/table.h"
#include "runtime/error_numbers.h"

namespace {

constexpr std::size_t kCopyBufferSize = 16384;

// A counted string as a NUL-terminated name (255 characters lose the last).
void name_text(ConstCountedString name, char (&text)[256]) {
  int n = cs_len(name) == 255 ? 254 : cs_len(name);
  std::memcpy(text, name + 1, n);
  text[n] = '\0';
}

}  // namespace

void file_copy(ConstCountedString source, ConstCountedString target) {
  Byte* buffer = static_cast<Byte*>(std::malloc(kCopyBufferSize));
  if (buffer == nullptr) error_exit(kErrorCopy);
  char from[256];
  char to[256];
  name_text(source, from);
  name_text(target, to);
  FileHandle in = file_open(from, FileAccess::kRead);
  if (in < 0) error_exit(kErrorCopy);
  FileHandle out = file_create(to);
  if (out < 0) error_exit(kErrorCopy);
  // The target may be the data file of an open table: its copy in memory
  // would no longer be the file.
  for (TableDesc* t : open_table_ring)
    if (t != nullptr) data_image_forget(table_data_file(t).image);
  for (;;) {
    long got = file_read(in, buffer, kCopyBufferSize);
    // A failing read would otherwise end the loop like the end of the file
    // and leave a cut-off copy reported as done.
    if (got < 0) error_exit(kErrorCopy);
    if (got == 0) break;
    if (file_write(out, buffer, static_cast<std::size_t>(got)) != got) error_exit(kErrorCopy);
  }
  file_close(in);
  // The last write error of a network file may only show at close.
  if (file_close(out) != 0) error_exit(kErrorCopy);
  std::free(buffer);
}
