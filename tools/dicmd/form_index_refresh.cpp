// The form index brought up to date from the dictionary's headwords.
#include "tools/dicmd/form_index_refresh.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary_files.h"
#include "dictionary/entry_value.h"
#include "dictionary/form_index.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/view_entry_index.h"

void refresh_form_index(long wait_seconds) {
  struct stat data {};
  // Size and time are taken before the dictionary is read: if the file changes later, the index
  // carries the older stamp and is made again at the next run.
  if (::stat(kDictionaryData, &data) != 0) return;
  const auto size = static_cast<std::uint64_t>(data.st_size);
  const std::int64_t mtime = static_cast<std::int64_t>(data.st_mtim.tv_sec) * 1000000000 + data.st_mtim.tv_nsec;
  std::string problem;
  const std::unique_ptr<FormIndex> old = FormIndex::open(kFormIndexFile, &problem);
  if (old && old->made_from(size, mtime)) return;
  // Tested before the walk, so that no full read is spent on an index that could not be written.
  if (::access(".", W_OK) != 0) return;

  std::vector<std::string> headwords;
  std::string error;
  ReadResult read = ReadResult::kFailed;
  try {
    read = read_dictionary(
        [&](const DictionaryView& view) {
          // Emptied at the start of each attempt, so that a repeated one does not add to the
          // headwords of the last.
          headwords.clear();
          ViewEntryIndex index(view);
          std::set<std::string> seen;
          for (const char direction : {kDirectionCastilian, kDirectionAsturian}) {
            const std::string letter(1, direction);
            std::string value;
            for (bool more = index.seek(letter, &value); more && value.compare(0, 1, letter) == 0;
                 more = index.next(&value)) {
              // The direction letter stays in front, so a word that is a headword in both
              // directions counts twice, while several translations of one headword count once.
              const std::string h = letter + entry_headword(value);
              if (seen.insert(h).second) headwords.push_back(h);
            }
          }
          // The loops also end when the index fails, so its soundness decides whether the list is
          // complete.
          ReadAttempt attempt;
          attempt.sound = index.sound();
          attempt.problem = index.problem();
          return attempt;
        },
        &error, false, true, wait_seconds);
  } catch (const FatalFailure&) {
    // Reached only after fatal_report_throw; otherwise fail ends the program itself.
    return;
  }
  if (read != ReadResult::kRead) return;
  (void)form_index_write(kFormIndexFile, headwords, old.get(), size, mtime, &problem);
}
