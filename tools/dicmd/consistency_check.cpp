// Checking the index, the records and the free chain against each other.
#include "tools/dicmd/consistency_check.h"

#include <map>

#include "isam/index_check.h"
#include "tools/dicmd/entry_text.h"

namespace {

// Gathers into one report every disagreement it meets between the index file, the data records and
// the chain of free slots. check_dictionary has the engine check the index file, then copies the
// records into a vector where record n is element n - 1. The index walk and the chain walk both
// compare against that copy, and the walk's counts in seen show which live records no entry
// reached. A finding never ends the check as a whole, though a walk may stop at it.
void damage(CheckReport* r, const std::string& text) { r->findings.push_back({true, text}); }
void note(CheckReport* r, const std::string& text) { r->findings.push_back({false, text}); }

std::string record_name(std::int32_t n) { return "record " + std::to_string(n); }

std::string shown(const std::string& value) { return "\"" + utf8_from_cp850(value) + "\""; }

void check_index_file(const DictionaryView& view, CheckReport* r) {
  const isam::IndexCheckReport c = isam::index_check_file(view.index_path().c_str());
  r->index_height = c.height;
  r->index_nodes = c.nodes;
  if (!c.readable) damage(r, view.index_path() + " cannot be read as an index file");
  for (const isam::IndexProblem& p : c.problems) {
    std::string where = view.index_path() + (p.node >= 0 ? ": node " + std::to_string(p.node) : "");
    (p.damage ? damage : note)(r, where + ": " + p.text);
  }
}

// Every index entry against the records; marks each live record seen.
void check_entries(const DictionaryView& view, const std::vector<EntryRecord>& records,
                   std::vector<int>* seen, CheckReport* r) {
  IndexHandle* h = view.index();
  if (h == nullptr) {
    damage(r, "the engine cannot open " + view.index_path() + " (result " +
                  std::to_string(view.index_open_result()) + "): no entry can be checked");
    return;
  }
  std::int16_t e = idx_first(h, 1, nullptr, 0);
  while (e == kIdxOk) {
    ++r->index_entries;
    const std::string key = h->key;
    const std::int32_t n = h->record_number;
    const std::string entry = "the index entry " + shown(key) + " of " + record_name(n);
    // Must come before the subscript below: with 5 records, entry 6 is reported here, while entry
    // 5 reads element 4.
    if (n < 1 || n > r->records) {
      damage(r, entry + " names no record (the data file holds " + std::to_string(r->records) + ")");
    } else {
      const EntryRecord& rec = records[static_cast<size_t>(n - 1)];
      // Only an entry that passes the tests of state and value is counted in seen. A live record
      // whose sole entry has the wrong key therefore stays at 0 and is reported again as having no
      // index entry. The count is compared with 2 exactly, so a record with three entries gives
      // one finding.
      if (rec.state == RecordState::kFree)
        damage(r, entry + " names a deleted record");
      else if (rec.state == RecordState::kUnsound)
        damage(r, entry + " names an unsound record (" + rec.problem + ")");
      else if (rec.value != key)
        damage(r, entry + " does not hold the record's value " + shown(rec.value));
      else if (++(*seen)[static_cast<size_t>(n - 1)] == 2)
        damage(r, record_name(n) + " has more than one index entry");
    }
    e = idx_next(h, 1, nullptr, 0);
  }
  // Not found is the normal end of the walk. After any other result the entries beyond were not
  // visited, so their records are also reported as lacking an entry.
  if (e != kIdxNotFound)
    damage(r, "the index cannot be walked past " + std::to_string(r->index_entries) + " entries (engine result " +
                  std::to_string(e) + ")");
}

void check_free_chain(const DictionaryView& view, const std::vector<EntryRecord>& records, CheckReport* r) {
  std::vector<char> on_chain(records.size(), 0);
  std::int32_t n = view.free_head();
  std::string from = "the free chain's head";
  while (n != 0) {
    if (n < 1 || n > r->records) {
      damage(r, from + " names " + record_name(n) + ", outside the data file");
      break;
    }
    const size_t i = static_cast<size_t>(n - 1);
    // Ends a walk that would otherwise never reach 0. With head 3 and links 3 to 5 and 5 to 3, the
    // link in record 5 is reported.
    if (on_chain[i]) {
      damage(r, from + " comes back to " + record_name(n) + ": the chain loops");
      break;
    }
    on_chain[i] = 1;
    if (records[i].state != RecordState::kFree) {
      damage(r, from + " names " + record_name(n) + ", which is not free");
      break;
    }
    from = "the free chain's link in " + record_name(n);
    n = records[i].free_link;
  }
  // Runs after a broken walk too: free slots beyond the break were not marked and each gets its
  // own finding.
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].state == RecordState::kFree && !on_chain[i])
      damage(r, record_name(static_cast<std::int32_t>(i + 1)) + " is free but not on the free chain");
}

}  // namespace

CheckReport check_dictionary(const DictionaryView& view) {
  CheckReport r;
  check_index_file(view, &r);
  // Set before the two walks, which use it as the upper bound for record numbers.
  r.records = view.record_count();
  std::vector<EntryRecord> records;
  records.reserve(static_cast<size_t>(r.records));
  view.read_all_records();
  for (std::int32_t n = 1; n <= r.records; ++n) {
    records.push_back(view.record(n));
    const EntryRecord& rec = records.back();
    if (rec.state == RecordState::kLive) ++r.live;
    if (rec.state == RecordState::kFree) ++r.free_slots;
    if (rec.state == RecordState::kUnsound) damage(&r, record_name(n) + " is unsound: " + rec.problem);
  }
  if (view.partial_slot()) note(&r, "the data file ends in a partial slot (an append cut short); it is no record");
  std::vector<int> seen(records.size(), 0);
  check_entries(view, records, &seen, &r);
  // Without an open index seen is all zeros and every live record would be reported; the single
  // finding of check_entries stands instead.
  if (view.index() != nullptr)
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].state == RecordState::kLive && seen[i] == 0)
        damage(&r, record_name(static_cast<std::int32_t>(i + 1)) + " " + shown(records[i].value) +
                       " has no index entry");
  check_free_chain(view, records, &r);
  return r;
}
