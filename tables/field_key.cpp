// Key texts of stored field values.
#include "tables/field_key.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "isam/isam.h"
#include "tables/data_file.h"
#include "tables/field_storage.h"
#include "tables/table.h"

// Builds the text by which a field's value is looked up in its index. key_from_field copies text
// and date bytes as they are stored, but decodes a number and hands it to key_from_number, which
// moves the exponent of its scientific notation ahead of the mantissa. The buffer has to hold the
// engine's longest key and a NUL.
static_assert(kKeyBufferSize == kIdxMaxKeyText + 1);

namespace {

constexpr int kMantissaDigits = 19;

// Reverses digit order: '0' (48) becomes 47 and '9' (57) becomes 38, below every plain digit yet
// above the '!' (33) of zero.
Byte reflect(Byte c) { return static_cast<Byte>(95 - c); }

}  // namespace

void key_from_number(double value, char key[kKeyBufferSize]) {
  if (value == 0) {
    std::strcpy(key, "!");
    return;
  }
  if (std::isnan(value) || std::isinf(value)) {
    std::strcpy(key, value < 0 ? " " : "~");
    return;
  }
  // d.dddddddddddddddddde+dd: the exponent has at least two digits here.
  char text[40];
  std::snprintf(text, sizeof text, "%.18e", value);
  int p = text[0] == '-' ? 1 : 0;
  const char* mantissa = text + p;
  const char* e = std::strchr(mantissa, 'e');
  int exponent = std::atoi(e + 2);
  auto* out = reinterpret_cast<Byte*>(key);
  if (p == 1) out[0] = ' ';
  int pos = p + 2;
  out[pos++] = static_cast<Byte>(mantissa[0]);
  for (int i = 2; i < kMantissaDigits + 1; ++i) out[pos++] = static_cast<Byte>(mantissa[i]);
  while (pos > p + 3 && out[pos - 1] == '0') --pos;
  out[p] = static_cast<Byte>('0' + exponent / 10 % 10);
  out[p + 1] = static_cast<Byte>('0' + exponent % 10);
  if (e[1] == '-') {
    out[p] = reflect(out[p]);
    out[p + 1] = reflect(out[p + 1]);
  }
  // Runs after the exponent step, so a negative exponent is reflected twice and reads plain again:
  // -0.5 gives 20 30 31 2A.
  if (p == 1)
    for (int i = 1; i < pos; ++i) out[i] = reflect(out[i]);
  out[pos] = '\0';
}

void key_from_field(const FieldDesc* field, const Byte* stored, char key[kKeyBufferSize]) {
  switch (field->type) {
    case 'L': {
      const std::size_t n = field->width < kIdxMaxKeyText ? field->width : kIdxMaxKeyText;
      std::memcpy(key, stored, n);
      key[n] = '\0';
      break;
    }
    case 'F':
      std::memcpy(key, stored, kDateFieldSize);
      key[kDateFieldSize] = '\0';
      break;
    case 'N':
      key_from_number(field_stored_number(stored), key);
      break;
    default:
      break;
  }
}
