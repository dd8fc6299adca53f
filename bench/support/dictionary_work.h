// The dictionary-shaped table the sharing benchmarks work on: random
// entries, the table opened shared or exclusive, a look-up with its list
// page as zelbra's list reads it, and a pair added under the table lock.
#pragma once

#include <cstddef>
#include <cstring>
#include <random>
#include <string>

#include "tables/tables.h"

namespace bench_dictionary {

inline constexpr int kEntries = 65536;

inline std::string entry(std::mt19937& random) {
  auto word = [&](int min, int max) {
    int n = std::uniform_int_distribution<int>(min, max)(random);
    std::string w;
    for (int i = 0; i < n; ++i) w += static_cast<char>('A' + std::uniform_int_distribution<int>(0, 25)(random));
    return w;
  };
  std::string head = word(2, 15);
  head.resize(15, ' ');
  return std::string(random() % 2 ? "I" : "E") + head + word(1, 20);
}

inline CountedString counted(const std::string& s, Byte* buffer) {
  buffer[0] = static_cast<Byte>(s.size());
  std::memcpy(buffer + 1, s.data(), s.size());
  return buffer;
}

inline std::string text(ConstCountedString s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

inline FieldDesc entry_field{nullptr, 'L', 36, 'S', 0, nullptr, 0};
inline TableDesc dictionary{};

inline void open_dictionary(const std::string& base, bool shared) {
  table_close(&dictionary);
  dictionary = TableDesc{};
  dictionary.shared = shared ? 1 : 0;
  entry_field.table = &dictionary;
  table_list = &dictionary;
  field_list = &entry_field;
  Byte name[256];
  table_use(&dictionary, counted(base, name));
}

// A look-up with its page, as zelbra's list reads it.
inline std::size_t look_up(const std::string& start) {
  Byte key[256];
  std::size_t bytes = 0;
  table_ensure_open(&dictionary);
  table_lock(&dictionary);
  record_locate_string(&entry_field, counted(start, key), locate_ge);
  for (int row = 0; row < 10 && table_status != kTableNone; ++row) {
    const std::string value = text(field_get_string(&entry_field));
    bytes += value.size();
    record_locate_string(&entry_field, counted(value, key), locate_gt);
  }
  table_unlock(&dictionary);
  return bytes;
}

inline void add_pair(std::mt19937& random) {
  Byte value[256];
  table_ensure_open(&dictionary);
  table_lock(&dictionary);
  record_append(&dictionary, {counted(entry(random), value)});
  record_append(&dictionary, {counted(entry(random), value)});
  table_unlock(&dictionary);
}

inline std::string start_of(std::mt19937& random) { return entry(random).substr(0, 3); }

}  // namespace bench_dictionary
