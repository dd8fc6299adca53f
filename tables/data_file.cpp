// Slot-level access to a table's data file; the layout is described in
// data_file.h.
#include "tables/data_file.h"

#include "runtime/program.h"
#include "runtime/error_numbers.h"

namespace {

// Byte position of slot n, or -1 when it cannot be reached (a negative
// slot number from a damaged link).
std::int64_t slot_offset(DataFile data, std::int32_t n) {
  if (n < 0) return -1;
  return static_cast<std::int64_t>(n) * data.record_length;
}

}  // namespace

std::int64_t data_length(DataFile data) {
  std::int64_t length = file_length(data.file);
  if (length < 0) error_exit(kErrorRead);
  return length;
}

std::int64_t data_slot_count(DataFile data) { return data_length(data) / data.record_length; }

std::int32_t data_read_free_head(DataFile data) {
  Byte bytes[kFreeHeadSize];
  if (file_pread(data.file, bytes, sizeof bytes, kFreeHeadOffset) != kFreeHeadSize)
    error_exit(kErrorRead);
  return get_le32(bytes);
}

void data_write_free_head(DataFile data, std::int32_t head) {
  Byte bytes[kFreeHeadSize];
  put_le32(bytes, head);
  if (file_pwrite(data.file, bytes, sizeof bytes, kFreeHeadOffset) != kFreeHeadSize)
    error_exit(kErrorWrite);
}

bool data_read_slot(DataFile data, std::int32_t n, Byte* buffer, std::uint16_t size,
                    int read_error, int seek_error) {
  std::int64_t offset = slot_offset(data, n);
  if (offset < 0) error_exit(seek_error);
  long got = file_pread(data.file, buffer, size, offset);
  if (got < 0) error_exit(got == -EINVAL ? seek_error : read_error);
  return got == size;
}

void data_write_slot(DataFile data, std::int32_t n, const Byte* buffer, std::uint16_t size) {
  std::int64_t offset = slot_offset(data, n);
  if (offset < 0) error_exit(kErrorSeek);
  if (file_pwrite(data.file, buffer, size, offset) != size) error_exit(kErrorWrite);
}

void data_write_free_slot(DataFile data, std::int32_t n, std::int32_t next) {
  Byte bytes[kMinRecordLength];
  bytes[kStatusOffset] = kStatusFree;
  put_le32(bytes + kFreeLinkOffset, next);
  data_write_slot(data, n, bytes, sizeof bytes);
}

void data_write_new_header(DataFile data, const Byte* zeros) {
  (void)file_pwrite(data.file, zeros, data.record_length, 0);
}

void data_pop_free_slot(DataFile data, std::int32_t head) {
  // A head outside the records, or one whose slot is live, means the chain
  // is damaged (or loops back to a slot an earlier append made live):
  // taking it would overwrite a record.  A slot past the end of the file
  // reads short.
  if (head < 1) error_exit(kErrorRead);
  Byte bytes[kMinRecordLength];
  if (!data_read_slot(data, head, bytes, sizeof bytes, kErrorRead, kErrorSeek))
    error_exit(kErrorRead);
  if (bytes[kStatusOffset] != kStatusFree) error_exit(kErrorRead);
  data_write_free_head(data, get_le32(bytes + kFreeLinkOffset));
}

bool data_append_slot(DataFile data, std::int32_t n, const Byte* buffer) {
  std::int64_t offset = slot_offset(data, n);
  if (file_pwrite(data.file, buffer, data.record_length, offset) == data.record_length) return true;
  (void)file_truncate(data.file, offset);
  return false;
}
