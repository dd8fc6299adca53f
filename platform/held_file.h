// A file taken into an open change (platform/change_journal.h): what is
// written to it is held in memory, in pages, and its reads and length see
// the held bytes, so the program above works on as if they were written.
// The commit (platform/journal_writer.h) writes the held units through the
// file under it, which is the file as it was before the change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/journal_format.h"

// A page of a held file (kJournalPage bytes) as the change leaves it, with
// its bytes as they were and the units the change wrote.
struct HeldPage {
  std::vector<std::uint8_t> now;  // kJournalPage bytes: the page as the change left it
  std::vector<std::uint8_t> old;  // the page as it was, up to the old length
  std::uint8_t written = 0;       // a bit for each unit the change wrote

  // Marks the units of bytes [from, to) of the page written.
  void mark(std::int64_t from, std::int64_t to);

  // Calls visit(first, end) for each run of written units, [first, end)
  // unit numbers (invariant J8).
  template <typename Visit>
  void for_each_run(Visit visit) const {
    for (int u = 0; u < kJournalUnitsPerPage;) {
      if ((written & (1u << u)) == 0) {
        ++u;
        continue;
      }
      int end = u;
      while (end < kJournalUnitsPerPage && (written & (1u << end)) != 0) ++end;
      visit(u, end);
      u = end;
    }
  }
};

class HeldFile final : public FileWrapper {
 public:
  // Holds the writes to inner from now on; name is the one its journal
  // records (a name in the journal's directory).
  HeldFile(std::unique_ptr<File> inner, std::string name);

  // The same results as the file's own would give had the held bytes been
  // written.
  long pread(void* buffer, std::size_t size, std::int64_t offset) override;
  long pwrite(const void* buffer, std::size_t size, std::int64_t offset) override;
  std::int64_t length() override { return length_; }
  int truncate(std::int64_t length) override;

  const std::string& name() const { return name_; }
  std::int64_t old_length() const { return old_length_; }
  std::int64_t new_length() const { return length_; }
  const std::map<std::int64_t, HeldPage>& pages() const { return pages_; }
  // True when the change wrote or cut anything of the file.
  bool changed() const { return !pages_.empty() || length_ != old_length_; }
  // How many bytes of page number the change leaves in the file.
  std::size_t new_size_of(std::int64_t number) const;
  // The file as it was, under the held pages.
  File& under() { return inner(); }

 private:
  // The page, read from the file the first time it is taken.
  HeldPage* page_of(std::int64_t number, int* error);

  std::string name_;
  std::int64_t old_length_ = 0;
  std::int64_t length_ = 0;
  std::map<std::int64_t, HeldPage> pages_;  // by page number
};
