// The commit of an open change through its rollback journal.
#include "platform/journal_writer.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/file_sync.h"
#include "platform/files.h"

namespace {

constexpr std::int64_t kPage = kJournalPage;
constexpr std::int64_t kUnit = kJournalUnit;

ChangeOutcome failure(int error, std::string what) { return ChangeOutcome{error, std::move(what)}; }

std::string directory_of(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
}

std::string base_of(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(bytes));
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// All of size bytes written at offset; a write that falls short means the
// disk is full.
int write_all(File& file, const void* buffer, std::size_t size, std::int64_t offset) {
  const long n = file.pwrite(buffer, size, offset);
  if (n < 0) return static_cast<int>(n);
  return static_cast<std::size_t>(n) < size ? -ENOSPC : 0;
}

// The journal's first bytes cleared (J2).
int clear_magic(File& journal) {
  const std::uint8_t zeros[sizeof kJournalMagic] = {};
  return write_all(journal, zeros, sizeof zeros, 0);
}

bool holds_change(File& journal) {
  std::uint8_t magic[sizeof kJournalMagic] = {};
  return journal.pread(magic, sizeof magic, 0) == static_cast<long>(sizeof magic) &&
         std::equal(magic, magic + kJournalFamilyBytes, kJournalMagic);
}

// The old bytes of the change put back through the files under it, the
// old lengths restored, each file synced.
ChangeOutcome put_back(const std::vector<HeldFile*>& files) {
  for (HeldFile* f : files) {
    for (const auto& [number, page] : f->pages())
      if (!page.old.empty())
        if (int r = write_all(f->under(), page.old.data(), page.old.size(), number * kPage); r != 0)
          return failure(r, "putting back " + f->name());
    if (int r = f->under().truncate(f->old_length()); r != 0)
      return failure(r, "putting back the length of " + f->name());
    if (int r = f->under().sync(); r != 0) return failure(r, "syncing " + f->name());
  }
  return {};
}

// The journal is kept between changes, empty: only the first change made
// here creates it (and syncs the directory for it).  On success *out is the
// journal open for writing, for the commit to empty it through.
ChangeOutcome write_journal(const std::string& journal, const std::vector<HeldFile*>& files, FileHandle* out) {
  // J4: the journal names its files by their plain names, found again in
  // its own directory.
  for (HeldFile* f : files)
    if (directory_of(f->name()) != directory_of(journal))
      return failure(kChangeForeignName, "the file " + f->name() + " of a change beside " + journal);
  const std::vector<std::uint8_t> bytes = journal_encode(files);
  bool created = false;
  FileHandle fd = file_open(journal.c_str(), FileAccess::kReadWrite);
  if (fd == kFileNotFound) {
    created = true;
    fd = file_create_new(journal.c_str());
  }
  if (fd < 0) return failure(fd, "opening " + base_of(journal));
  File& file = file_object(fd);
  if (!created && holds_change(file)) {
    // J9: a change that nobody undid yet.
    file_close(fd);
    return failure(-EBUSY, "the unfinished change in " + base_of(journal));
  }
  int r = write_all(file, bytes.data(), bytes.size(), 0);
  std::string what = "writing " + base_of(journal);
  // J1: the old bytes on the disk before the first of them is overwritten.
  if (r == 0) {
    r = file.sync();
    what = "syncing " + base_of(journal);
  }
  // J1, once: a new journal is found after a crash only when its name is.
  if (r == 0 && created) {
    r = directory_sync(directory_of(journal).c_str());
    what = "syncing the directory of " + base_of(journal);
  }
  if (r != 0) {
    // Nothing of the change is in the files: the journal holds nothing.
    (void)clear_magic(file);
    (void)file.sync();
    file_close(fd);
    return failure(r, what);
  }
  *out = fd;
  return {};
}

// The units the change wrote, neighbouring ones with one write, and the
// file cut (or grown) to its length where the writes do not end there.
ChangeOutcome write_runs(HeldFile& f) {
  std::vector<std::uint8_t> run;
  std::int64_t run_start = -1;
  std::int64_t end = f.old_length();  // the file's length as the writes leave it
  int r = 0;
  const auto flush = [&] {
    if (run.empty() || r != 0) return;
    r = write_all(f.under(), run.data(), run.size(), run_start);
    end = std::max(end, run_start + static_cast<std::int64_t>(run.size()));
    run.clear();
  };
  for (const auto& held : f.pages()) {
    const auto number = held.first;
    const auto& page = held.second;  // named: the lambda below takes it
    const std::int64_t start = number * kPage;
    const std::int64_t new_size = static_cast<std::int64_t>(f.new_size_of(number));
    page.for_each_run([&](int first, int last) {
      const std::int64_t from = first * kUnit, to = std::min<std::int64_t>(last * kUnit, new_size);
      if (to <= from) return;
      if (!run.empty() && run_start + static_cast<std::int64_t>(run.size()) != start + from) flush();
      if (run.empty()) run_start = start + from;
      run.insert(run.end(), page.now.begin() + from, page.now.begin() + to);
    });
  }
  flush();
  if (r != 0) return failure(r, "writing " + f.name());
  if (end != f.new_length())
    if (int t = f.under().truncate(f.new_length()); t != 0) return failure(t, "cutting " + f.name());
  return {};
}

ChangeOutcome write_pages(const std::vector<HeldFile*>& files) {
  for (HeldFile* f : files)
    if (ChangeOutcome o = write_runs(*f); !o.ok()) return o;
  // J7: the journal is emptied only once every page is on the disk.  The
  // files' syncs at once, each in a thread of its own but the first: the
  // file system may then put them on the disk in one go.
  std::vector<int> results(files.size(), 0);
  std::vector<std::thread> syncs;
  for (std::size_t i = 1; i < files.size(); ++i)
    syncs.emplace_back([&results, &files, i] { results[i] = files[i]->under().sync(); });
  if (!files.empty()) results[0] = files[0]->under().sync();
  for (std::thread& t : syncs) t.join();
  for (std::size_t i = 0; i < files.size(); ++i)
    if (results[i] != 0) return failure(results[i], "syncing " + files[i]->name());
  return {};
}

}  // namespace

std::string journal_beside(const std::string& journal, const std::string& name) {
  const std::size_t slash = journal.find_last_of("/\\");
  return slash == std::string::npos ? name : journal.substr(0, slash + 1) + name;
}

std::vector<std::uint8_t> journal_encode(const std::vector<HeldFile*>& files) {
  std::size_t size = kJournalFilesAt + 4 + 4 + 8;
  for (const HeldFile* f : files) {
    size += f->name().size() + kJournalFileFixedBytes;
    for (const auto& [number, page] : f->pages()) size += page.old.size() + kJournalRecordFixedBytes;
  }
  std::vector<std::uint8_t> out;
  out.reserve(size);
  out.assign(kJournalMagic, kJournalMagic + sizeof kJournalMagic);
  put(out, 0, 8);  // the journal's length, filled in below
  put(out, files.size(), 4);
  for (const HeldFile* f : files) {
    const std::string name = base_of(f->name());
    put(out, name.size(), 2);
    out.insert(out.end(), name.begin(), name.end());
    put(out, static_cast<std::uint64_t>(f->old_length()), 8);
    put(out, static_cast<std::uint64_t>(f->new_length()), 8);
  }
  // Every run of units the change wrote, with its old bytes (none past the
  // old end) and the check sum of its new ones (none past the new): J8.
  std::uint32_t records = 0;
  for (const HeldFile* f : files)
    for (const auto& [number, page] : f->pages()) page.for_each_run([&](int, int) { ++records; });
  put(out, records, 4);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const HeldFile& f = *files[i];
    for (const auto& held : f.pages()) {
      const auto number = held.first;
      const auto& page = held.second;  // named: the lambda below takes it
      const std::size_t new_size = f.new_size_of(number);
      page.for_each_run([&](int first, int end) {
        const std::size_t from = static_cast<std::size_t>(first * kUnit), to = static_cast<std::size_t>(end * kUnit);
        put(out, i, 4);
        put(out, static_cast<std::uint64_t>(number * kPage) + from, 8);
        const std::size_t old_size = std::min(to, std::max(page.old.size(), from)) - from;
        put(out, old_size, 4);
        out.insert(out.end(), page.old.begin() + static_cast<std::ptrdiff_t>(from),
                   page.old.begin() + static_cast<std::ptrdiff_t>(from + old_size));
        const std::size_t n = std::min(to, std::max(new_size, from)) - from;
        put(out, n, 4);
        put(out, journal_check_sum(page.now.data() + from, n), 8);
      });
    }
  }
  const std::uint64_t total = out.size() + 8;
  for (int i = 0; i < 8; ++i) out[kJournalTotalAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (8 * i));
  put(out, journal_check_sum(out.data(), out.size()), 8);
  return out;
}

ChangeOutcome journal_empty(const std::string& journal) {
  const FileHandle fd = file_open(journal.c_str(), FileAccess::kReadWrite);
  if (fd < 0) {
    if (fd == kFileNotFound) return {};
    return failure(fd, "emptying " + base_of(journal));
  }
  File& file = file_object(fd);
  int r = clear_magic(file);
  if (r == 0) r = file.sync();
  file_close(fd);
  if (r != 0) return failure(r, "emptying " + base_of(journal));
  return {};
}

ChangeOutcome journal_commit(const std::string& journal, const std::vector<HeldFile*>& files) {
  FileHandle fd = -1;
  if (ChangeOutcome o = write_journal(journal, files, &fd); !o.ok()) return o;
  ChangeOutcome written = write_pages(files);
  if (written.ok()) {
    // J7: the change is whole; the journal is emptied without a sync of
    // its own.
    const int r = clear_magic(file_object(fd));
    file_close(fd);
    if (r == 0) return {};
    // The files hold the whole change, synced: putting the old bytes back
    // now would only race the next opener, which keeps the change the
    // complete journal names (J6).  The change stands, and the outcome
    // says so.
    ChangeOutcome stands = failure(r, "emptying " + base_of(journal));
    stands.durable = true;
    return stands;
  } else {
    file_close(fd);
  }
  // The old bytes back, and the journal emptied; when that fails too the
  // journal keeps them for the next opener to roll back (J5).
  if (put_back(files).ok()) (void)journal_empty(journal);
  return written;
}
