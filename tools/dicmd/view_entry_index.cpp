// The look-up's index walk over the reader's view.
#include "tools/dicmd/view_entry_index.h"

// Steps through the index for a look-up, passing each engine result to found, which has the view
// confirm the record behind the key. The first problem is kept, and every later step then fails.
bool ViewEntryIndex::seek(const std::string& key, std::string* value) {
  if (key.size() == 1 && !all_read_) {
    view_.read_all_records();
    all_read_ = true;
  }
  return found(idx_find(view_.index(), 1, key.c_str(), 0, nullptr, 0), value);
}

bool ViewEntryIndex::next(std::string* value) { return found(idx_next(view_.index(), 1, nullptr, 0), value); }

bool ViewEntryIndex::found(std::int16_t r, std::string* value) {
  if (!problem_.empty()) return false;
  if (r < kIdxNotFound) {
    problem_ = "the index cannot be searched (engine result " + std::to_string(r) + ")";
    return false;
  }
  // Finding no key is an ordinary end and leaves the walk sound.
  if (r < 0) return false;
  IndexHandle* h = view_.index();
  return view_.confirm(h->key, h->record_number, value, &problem_);
}
