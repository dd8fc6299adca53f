// Walking the entry index through record_locate_string.
#include "dictionary/table_entry_index.h"

#include "runtime/strings.h"
#include "tables/record_locate.h"
#include "tables/record_read.h"

namespace {

// A scratch counted string of a byte string (at most 255 bytes).
CountedString counted(const std::string& text) {
  CountedString s = temp_string();
  const size_t n = text.size() < 255 ? text.size() : 255;
  s[0] = static_cast<Byte>(n);
  for (size_t i = 0; i < n; ++i) s[i + 1] = static_cast<Byte>(text[i]);
  return s;
}

}  // namespace

bool TableEntryIndex::current(std::string* value) {
  if (table_status == 1) return false;
  // The whole value is the index key: the key text of the entry found saves
  // reading its record.
  const char* key = field_->table->index_handle.key;
  if (key) {
    last_.assign(key);
  } else {
    ConstCountedString v = field_get_string(field_);
    last_.assign(reinterpret_cast<const char*>(v + 1), v[0]);
  }
  while (!last_.empty() && last_.back() == ' ') last_.pop_back();
  *value = last_;
  return true;
}

bool TableEntryIndex::seek(const std::string& key, std::string* value) {
  for (const Sought& s : sought_) {
    if (s.key != key) continue;
    table_status = s.found ? kTableFound : kTableNone;
    field_->table->current_record = s.record;
    if (!s.found) return false;
    last_ = s.value;
    *value = s.value;
    return true;
  }
  record_locate_string(field_, counted(key), locate_ge);
  const bool found = current(value);
  constexpr size_t kKept = 8;
  if (sought_.size() < kKept) sought_.push_back({key, found, found ? last_ : std::string(), field_->table->current_record});
  return found;
}

bool TableEntryIndex::next(std::string* value) {
  record_locate_string(field_, counted(last_), locate_gt);
  return current(value);
}
