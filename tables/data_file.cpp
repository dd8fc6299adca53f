// Slot-level access to a table's data file; the layout is described in
// data_file.h.
#include "tables/data_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/program.h"
#include "runtime/error_numbers.h"

namespace {

// Byte position of slot n, or -1 when it cannot be reached (a negative
// slot number from a damaged link).
std::int64_t slot_offset(DataFile data, std::int32_t n) {
  if (n < 0) return -1;
  return static_cast<std::int64_t>(n) * data.record_length;
}

constexpr std::int64_t kImageLimit = std::int64_t{32} << 20;

void image_free(DataImage& m) {
  std::free(m.bytes);
  m.bytes = nullptr;
  m.length = 0;
  m.capacity = 0;
}

bool image_reserve(DataImage& m, std::size_t length) {
  if (length <= m.capacity) return true;
  if (length > static_cast<std::size_t>(kImageLimit)) return false;
  std::size_t capacity = m.capacity < 4096 ? 4096 : m.capacity;
  while (capacity < length) capacity *= 2;
  Byte* grown = static_cast<Byte*>(std::realloc(m.bytes, capacity));
  if (grown == nullptr) return false;
  m.bytes = grown;
  m.capacity = capacity;
  return true;
}

// The file is not to be kept in memory: it is read slot by slot.
void image_give_up(DataImage& m) {
  image_free(m);
  m.state = DataImage::State::kNotKept;
}

// The copy of an exclusive table's file, read whole at its first use; null
// for a shared table, or when the file is too large or its read fails (it
// is then read slot by slot, and any failure reported there).
DataImage* image_of(DataFile data) {
  DataImage* m = data.image;
  if (m == nullptr || m->state == DataImage::State::kNotKept) [[unlikely]]
    return nullptr;
  if (m->state == DataImage::State::kInMemory) [[likely]]
    return m;
  std::int64_t length = file_length(data.file);
  bool ok = length >= 0 && length <= kImageLimit && image_reserve(*m, static_cast<std::size_t>(length));
  if (ok && length > 0) ok = file_pread(data.file, m->bytes, static_cast<std::size_t>(length), 0) == length;
  if (!ok) {
    image_give_up(*m);
    return nullptr;
  }
  m->length = static_cast<std::size_t>(length);
  m->state = DataImage::State::kInMemory;
  return m;
}

// Reads as a positioned read of the file would: the bytes there are, fewer
// at its end.
long image_read(const DataImage& m, Byte* buffer, std::size_t size, std::int64_t offset) {
  if (offset >= static_cast<std::int64_t>(m.length)) return 0;
  std::size_t n = m.length - static_cast<std::size_t>(offset);
  if (n > size) n = size;
  std::memcpy(buffer, m.bytes + offset, n);
  return static_cast<long>(n);
}

// After a write of size bytes at offset that went out whole: the copy
// follows (a gap before it reads as zeros, as the file's would).
void image_written(DataFile data, const Byte* buffer, std::size_t size, std::int64_t offset) {
  DataImage* m = data.image;
  if (m == nullptr || m->state != DataImage::State::kInMemory) return;
  std::size_t end = static_cast<std::size_t>(offset) + size;
  if (!image_reserve(*m, end)) {
    image_give_up(*m);
    return;
  }
  const auto start = static_cast<std::size_t>(offset);
  if (start > m->length) std::memset(m->bytes + m->length, 0, start - m->length);
  std::memcpy(m->bytes + offset, buffer, size);
  if (end > m->length) m->length = end;
}

long data_pread(DataFile data, Byte* buffer, std::size_t size, std::int64_t offset) {
  if (DataImage* m = image_of(data)) return image_read(*m, buffer, size, offset);
  return file_pread(data.file, buffer, size, offset);
}

long data_pwrite(DataFile data, const Byte* buffer, std::size_t size, std::int64_t offset) {
  long n = file_pwrite(data.file, buffer, size, offset);
  if (n == static_cast<long>(size))
    image_written(data, buffer, size, offset);
  else
    data_image_forget(data.image);  // what the file holds now is not known
  return n;
}

}  // namespace

void data_image_forget(DataImage* image) {
  if (image == nullptr) return;
  image_free(*image);
  image->state = DataImage::State::kUnread;
}

std::int64_t data_length(DataFile data) {
  if (DataImage* m = image_of(data)) return static_cast<std::int64_t>(m->length);
  std::int64_t length = file_length(data.file);
  if (length < 0) error_exit(kErrorRead);
  return length;
}

std::int64_t data_slot_count(DataFile data) { return data_length(data) / data.record_length; }

std::int32_t data_read_free_head(DataFile data) {
  Byte bytes[kFreeHeadSize];
  if (data_pread(data, bytes, sizeof bytes, kFreeHeadOffset) != kFreeHeadSize)
    error_exit(kErrorRead);
  return data_decode_free_head(bytes);
}

void data_write_free_head(DataFile data, std::int32_t head) {
  Byte bytes[kFreeHeadSize];
  put_le32(bytes, head);
  if (data_pwrite(data, bytes, sizeof bytes, kFreeHeadOffset) != kFreeHeadSize)
    error_exit(kErrorWrite);
}

bool data_read_slot_any(DataFile data, std::int32_t n, Byte* buffer, std::uint16_t size,
                        int read_error, int seek_error) {
  std::int64_t offset = slot_offset(data, n);
  if (offset < 0) error_exit(seek_error);
  long got = data_pread(data, buffer, size, offset);
  if (got < 0) error_exit(got == -EINVAL ? seek_error : read_error);
  return got == size;
}

void data_write_slot(DataFile data, std::int32_t n, const Byte* buffer, std::uint16_t size) {
  std::int64_t offset = slot_offset(data, n);
  if (offset < 0) error_exit(kErrorSeek);
  if (data_pwrite(data, buffer, size, offset) != size) error_exit(kErrorWrite);
}

void data_write_free_slot(DataFile data, std::int32_t n, std::int32_t next) {
  Byte bytes[kMinRecordLength];
  bytes[kStatusOffset] = kStatusFree;
  put_le32(bytes + kFreeLinkOffset, next);
  data_write_slot(data, n, bytes, sizeof bytes);
}

void data_write_new_header(DataFile data, const Byte* zeros) {
  (void)data_pwrite(data, zeros, data.record_length, 0);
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
  const DecodedSlot slot = data_decode_slot(bytes);
  if (slot.kind != SlotKind::kFree) error_exit(kErrorRead);
  data_write_free_head(data, slot.free_link);
}

bool data_append_slots(DataFile data, std::int32_t n, const Byte* buffer, std::int32_t count) {
  const std::int64_t offset = slot_offset(data, n);
  const size_t size = static_cast<size_t>(count) * data.record_length;
  size_t done = 0;
  while (done < size) {
    const long w = file_pwrite(data.file, buffer + done, size - done, offset + static_cast<std::int64_t>(done));
    if (w <= 0) {
      (void)file_truncate(data.file, offset);
      data_image_forget(data.image);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  image_written(data, buffer, size, offset);
  return true;
}

bool data_append_slot(DataFile data, std::int32_t n, const Byte* buffer) {
  std::int64_t offset = slot_offset(data, n);
  if (data_pwrite(data, buffer, data.record_length, offset) == data.record_length) return true;
  (void)file_truncate(data.file, offset);
  data_image_forget(data.image);
  return false;
}

DataShape data_shape(DataFile data) {
  DataShape shape;
  const std::int64_t length = file_length(data.file);
  if (length < 0) {
    shape.error = static_cast<int>(length);
    return shape;
  }
  const std::int64_t slots = length / data.record_length;
  shape.records = static_cast<std::int32_t>(slots > 0 ? slots - 1 : 0);
  shape.partial_slot = length % data.record_length != 0;
  return shape;
}

int data_read_whole_slot(DataFile data, std::int32_t n, Byte* buffer) {
  const std::int64_t offset = slot_offset(data, n);
  if (offset < 0) return -EINVAL;
  const long got = file_pread(data.file, buffer, data.record_length, offset);
  if (got < 0) return static_cast<int>(got);
  return got == data.record_length ? 1 : 0;
}

DataContents data_read_whole(DataFile data) {
  DataContents contents;
  contents.record_length = data.record_length;
  const std::int64_t length = file_length(data.file);
  if (length < 0) {
    contents.error = static_cast<int>(length);
    return contents;
  }
  contents.partial_slot = length % data.record_length != 0;
  contents.bytes.resize(static_cast<std::size_t>(length - length % data.record_length));
  std::size_t done = 0;
  while (done < contents.bytes.size()) {
    const long n = file_pread(data.file, contents.bytes.data() + done, contents.bytes.size() - done,
                              static_cast<std::int64_t>(done));
    if (n < 0) {
      contents.error = static_cast<int>(n);
      contents.bytes.clear();
      return contents;
    }
    if (n == 0) break;  // cut short since its length was taken
    done += static_cast<std::size_t>(n);
  }
  contents.bytes.resize(done - done % data.record_length);
  return contents;
}
