// Encoding and decoding of field values in their stored form.
#include "tables/field_storage.h"

#include <bit>
#include <cstring>

#include "runtime/program.h"
#include "tables/data_file.h"
#include "tables/field_key.h"
#include "tables/table.h"
#include "runtime/error_numbers.h"

// Converts text, numbers and dates between their runtime values and the fixed-width bytes of a
// record. The put functions write a field that the stored functions decode again, with a text's
// length kept in its last byte. Zero filling behind a text matters beyond this function, because
// key_from_field copies the field up to its width and relies on the first 0x00 to end the key. A
// damaged length ends the program in field_stored_string, while field_read_text reports it as a
// verdict.
void field_put_string(ConstCountedString source, Byte* destination, std::uint16_t size) {
  if (size == 0) return;
  int n = cs_len(source) < size - 1 ? cs_len(source) : size - 1;
  std::memcpy(destination, source + 1, n);
  std::memset(destination + n, 0, size - 1 - n);
  destination[size - 1] = static_cast<Byte>(n);
}

void field_put_number(double value, Byte* destination) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  // Shifting fixes the byte order whatever the host's own: 1.0 is stored as six zero bytes, then
  // F0 3F.
  for (int i = 0; i < kNumberFieldSize; ++i) destination[i] = static_cast<Byte>(bits >> (8 * i));
}

double field_stored_number(const Byte* stored) {
  std::uint64_t bits = 0;
  for (int i = 0; i < kNumberFieldSize; ++i) bits |= static_cast<std::uint64_t>(stored[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

// 31122024 is stored as 20241231, and the short value 3112 as 00001231.
void field_put_date(ConstCountedString date, Byte* destination) {
  // Stored position i takes character from[i] (1-based) of DDMMYYYY.
  static constexpr int from[kDateFieldSize] = {5, 6, 7, 8, 3, 4, 1, 2};
  for (int i = 0; i < kDateFieldSize; ++i)
    destination[i] = from[i] <= cs_len(date) ? date[from[i]] : '0';
}

CountedString field_stored_string(const FieldDesc* field, const Byte* stored) {
  Byte length = stored[field->width];
  if (length > field->width) error_exit(kErrorRead);
  CountedString result = temp_string();
  result[0] = length;
  std::memcpy(result + 1, stored, length);
  return result;
}

// The result has 8 characters even when the date was stored from a shorter value.
CountedString field_stored_date(const Byte* stored) {
  // Result character i + 1 is stored byte from[i].
  static constexpr int from[kDateFieldSize] = {6, 7, 4, 5, 0, 1, 2, 3};
  CountedString result = temp_string();
  result[0] = kDateFieldSize;
  for (int i = 0; i < kDateFieldSize; ++i) result[i + 1] = stored[from[i]];
  return result;
}

StoredText field_read_text(const FieldDesc* field, const Byte* record) {
  const Byte* stored = record + field->offset;
  StoredText out{StoredTextVerdict::kSound, stored[field->width], {}};
  if (out.length > field->width) {
    out.verdict = StoredTextVerdict::kLengthPastWidth;
    return out;
  }
  std::string text(reinterpret_cast<const char*>(stored), static_cast<std::size_t>(out.length));
  char key[kKeyBufferSize];
  key_from_field(field, stored, key);
  // Only 99 characters are compared, as the key is cut there. If "AB" has length 2 but an X
  // follows it, the key is "ABX" and differs.
  if (text.compare(0, kKeyBufferSize - 1, key) != 0) {
    out.verdict = StoredTextVerdict::kNotItsKey;
    return out;
  }
  out.text = std::move(text);
  return out;
}
