// Finishing or undoing what a cut-short change or replacement of the
// dictionary left in its directory.
#include "dictionary/dictionary_recovery.h"

#include <chrono>
#include <thread>

#include "dictionary/dictionary_files.h"
#include "dictionary/dictionary_sharing.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"
#include "tables/table_change.h"
#include "tables/table_replace.h"

namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);

bool working_files_there() { return file_exists(kWorkData) || file_exists(kWorkIndex); }

DictionaryRecovery failed(int error, const std::string& what) {
  DictionaryRecovery r;
  r.ok = false;
  r.error = error;
  r.failure = what;
  return r;
}

}  // namespace

bool dictionary_left_over() {
  return table_replace_marked(kWorkTableName) || working_files_there() || table_change_left(kDictionaryName);
}

DictionaryRecovery dictionary_recover_owned() {
  DictionaryRecovery result;
  if (table_replace_marked(kWorkTableName)) {
    const ReplaceResult r = table_replace_roll_forward(kWorkTableName, kDictionaryName);
    if (!r.ok()) return failed(r.error, "finishing an earlier replacement of the dictionary failed: " + r.failure);
    result.replaced = true;
  }
  if (const ReplaceResult r = table_replace_clear_leftovers(kWorkTableName); !r.ok())
    return failed(r.error, r.failure);
  const std::string journal = table_change_journal(kDictionaryName);
  if (change_journal_holds_change(journal.c_str())) {
    const ChangeOutcome outcome = change_journal_roll_back(journal.c_str(), nullptr);
    if (!outcome.ok())
      return failed(kErrorWrite,
                    "undoing an unfinished change of the dictionary failed: " + table_change_failure_text(outcome));
  }
  return result;
}

DictionaryRecovery dictionary_recover_shared(bool (*still_waiting)()) {
  DictionaryRecovery result;
  for (;;) {
    const bool marked = table_replace_marked(kWorkTableName);
    if (!marked && !working_files_there()) return result;
    DictionaryAlone alone;
    const SharingResult taken = sharing_alone_take("", &alone);
    if (taken == SharingResult::kDone) {
      // Looked at again with the dictionary alone: another program may
      // have recovered it meanwhile.
      const DictionaryRecovery r = dictionary_left_over() ? dictionary_recover_owned() : DictionaryRecovery{};
      sharing_alone_release(&alone);
      if (!r.ok) return r;
      result.replaced = result.replaced || r.replaced;
      continue;
    }
    if (taken == SharingResult::kFailed)
      return failed(kErrorCannotOpen, std::string("cannot open ") + kDictionaryIndex + " to take it alone");
    // Working files without a marker keep nobody from the dictionary: they
    // go when a program next has it alone.  A journal is not waited for
    // either: a shared writer undoes it under the table lock.
    if (!marked) return result;
    if (still_waiting != nullptr && !still_waiting()) return result;
    std::this_thread::sleep_for(kPoll);
  }
}
