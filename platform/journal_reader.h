// The reader of a change's rollback journal: a journal left behind by a
// change that did not finish is read, checked and undone (or kept, when
// its change reached the files), in the layout and under the invariants of
// platform/journal_format.h.  The calls of platform/change_journal.h that
// look at a journal (change_journal_roll_back, change_journal_settle,
// change_journal_holds_change) live here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One record of a journal: a run of units of one file.
struct JournalRecord {
  std::uint32_t file = 0;
  std::int64_t offset = 0;
  std::size_t at = 0, size = 0;  // where the old bytes lie in the journal, and how many
  std::size_t new_size = 0;      // the bytes the change left there
  std::uint64_t new_sum = 0;     // and their check sum
};

struct ParsedJournal {
  std::vector<std::string> names;
  std::vector<std::int64_t> lengths, new_lengths;
  std::vector<JournalRecord> records;
};

enum class JournalState {
  kEmpty,        // no change: emptied, or too short to be one (J2)
  kIncomplete,   // cut short or damaged (J3)
  kComplete,     // whole by its check sums
  kOtherFormat,  // a journal of another version of the layout
};

// Reads the bytes of a journal (bytes past its own length are left from a
// longer, earlier change).  *out is filled for a complete journal.
JournalState journal_parse(const std::vector<std::uint8_t>& bytes, ParsedJournal* out);

// True when name is a plain name of the journal's own directory (J4).
bool journal_plain_name(const std::string& name);
