// The held pages of an open change, its commit through a rollback journal,
// and the roll-back of a journal left behind.
#include "platform/change_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>

#include "platform/file_modes.h"
#include "platform/file_sync.h"
#include "platform/journal_format.h"
#include "platform/uncached_file.h"

namespace {

constexpr std::int64_t kPage = 4096;
// A page is journaled and written back in units of a disk sector: the
// units that the change wrote, an index node being a quarter of a page.
constexpr std::int64_t kUnit = 512;
constexpr int kUnits = static_cast<int>(kPage / kUnit);
// The journal written now holds, besides the old bytes, the new length of
// each file and a check sum of each page as the change leaves it; one
// written by an earlier build ("1") holds only the old bytes.
constexpr char kMagic[8] = {'D', 'I', 'C', 'J', 'R', 'N', 'L', '2'};
constexpr char kMagicOld[8] = {'D', 'I', 'C', 'J', 'R', 'N', 'L', '1'};

bool is_journal(const std::uint8_t* first8) {
  return std::memcmp(first8, kMagic, sizeof kMagic) == 0 || std::memcmp(first8, kMagicOld, sizeof kMagicOld) == 0;
}

int minus_errno() { return errno != 0 ? -errno : -EIO; }

struct Page {
  std::vector<std::uint8_t> now;  // kPage bytes: the page as the change left it
  std::vector<std::uint8_t> old;  // the page as it was, up to the old length
  std::uint8_t written = 0;       // a bit for each unit the change wrote
  void mark(std::int64_t from, std::int64_t to) {  // bytes [from, to) of the page
    for (std::int64_t u = from / kUnit; u * kUnit < to; ++u) written = static_cast<std::uint8_t>(written | (1u << u));
  }
};

// The runs of written units of a page: [first, end) unit numbers.
template <typename Visit>
void for_each_run(const Page& page, Visit visit) {
  for (int u = 0; u < kUnits;) {
    if ((page.written & (1u << u)) == 0) {
      ++u;
      continue;
    }
    int end = u;
    while (end < kUnits && (page.written & (1u << end)) != 0) ++end;
    visit(u, end);
    u = end;
  }
}

struct HeldFile {
  FileHandle file = -1;
  std::string name;
  std::int64_t old_length = 0;
  std::int64_t length = 0;
  std::map<std::int64_t, Page> pages;  // by page number
};

struct OpenChange {
  bool open = false;
  std::string journal;
  std::vector<HeldFile> files;
};

OpenChange g_change;

HeldFile* held(FileHandle file) {
  if (!g_change.open) return nullptr;
  for (HeldFile& f : g_change.files)
    if (f.file == file) return &f;
  return nullptr;
}

// The whole of size bytes read at offset with the system call itself;
// fewer only at the end of the file.
long raw_pread(FileHandle file, void* buffer, std::size_t size, std::int64_t offset) {
  if (file_bypasses_client_cache(file)) return uncached_pread(file, buffer, size, offset);
  std::size_t done = 0;
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (done < size) {
    file_count_system_call();
    const ssize_t n = ::pread(file, p + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return minus_errno();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

// All of size bytes written at offset (or at the file position when offset
// is negative); a write that moves nothing means the disk is full.
int raw_write(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  while (done < size) {
    file_count_system_call();
    const ssize_t n = offset < 0 ? ::write(file, p + done, size - done)
                                 : ::pwrite(file, p + done, size - done,
                                            static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return minus_errno();
    }
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int raw_sync(FileHandle file) {
  file_count_system_call();
  return ::fdatasync(file) == 0 ? 0 : minus_errno();
}

int raw_truncate(FileHandle file, std::int64_t length) {
  file_count_system_call();
  return ::ftruncate(file, static_cast<off_t>(length)) == 0 ? 0 : minus_errno();
}

std::string directory_of(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
}

std::string base_of(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A name of the journal's own directory: no directory part, no "." or
// "..", nothing that the system would take for more than one name.
bool plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

// A name read from a journal, for a message: bytes outside printable
// ASCII as "?".
std::string printable(const std::string& name) {
  std::string out;
  for (const char c : name) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

// The file of that plain name in the journal's directory.
std::string beside(const std::string& journal, const std::string& name) {
  const std::size_t slash = journal.find_last_of("/\\");
  return slash == std::string::npos ? name : journal.substr(0, slash + 1) + name;
}

// The page of a held file, read from the file the first time it is taken.
Page* page_of(HeldFile& f, std::int64_t number, int* error) {
  auto it = f.pages.find(number);
  if (it != f.pages.end()) return &it->second;
  Page page;
  page.now.assign(kPage, 0);
  const std::int64_t start = number * kPage;
  const std::int64_t old_size = std::clamp<std::int64_t>(f.old_length - start, 0, kPage);
  if (old_size > 0) {
    const long n = raw_pread(f.file, page.now.data(), static_cast<std::size_t>(old_size), start);
    if (n < 0) {
      *error = static_cast<int>(n);
      return nullptr;
    }
  }
  page.old.assign(page.now.begin(), page.now.begin() + old_size);
  return &f.pages.emplace(number, std::move(page)).first->second;
}

// ---- the journal's bytes ----

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(bytes));
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The check sum of a journal of an earlier build, a byte at a time.
std::uint64_t old_check_sum(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::uint64_t check_sum(const std::uint8_t* p, std::size_t n) { return journal_check_sum(p, n); }

// How many bytes of a page the change leaves in its file.
std::size_t new_size_of(const HeldFile& f, std::int64_t number) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(f.length - number * kPage, 0, kPage));
}

std::vector<std::uint8_t> journal_bytes(const OpenChange& change) {
  std::size_t size = 64;
  for (const HeldFile& f : change.files) {
    size += f.name.size() + 18;
    for (const auto& [number, page] : f.pages) size += page.old.size() + 28;
  }
  std::vector<std::uint8_t> out;
  out.reserve(size);
  out.assign(kMagic, kMagic + sizeof kMagic);
  put(out, 0, 8);  // the journal's length, filled in below
  put(out, change.files.size(), 4);
  for (const HeldFile& f : change.files) {
    const std::string name = base_of(f.name);
    put(out, name.size(), 2);
    out.insert(out.end(), name.begin(), name.end());
    put(out, static_cast<std::uint64_t>(f.old_length), 8);
    put(out, static_cast<std::uint64_t>(f.length), 8);
  }
  // Every run of units the change wrote, with its old bytes (none past
  // the old end) and the check sum of its new ones (none past the new).
  std::uint32_t records = 0;
  for (const HeldFile& f : change.files)
    for (const auto& [number, page] : f.pages) for_each_run(page, [&](int, int) { ++records; });
  put(out, records, 4);
  for (std::size_t i = 0; i < change.files.size(); ++i) {
    const HeldFile& f = change.files[i];
    for (const auto& held : f.pages) {
      const auto number = held.first;
      const auto& page = held.second;  // named: the lambda below takes it
      const std::size_t new_size = new_size_of(f, number);
      for_each_run(page, [&](int first, int end) {
        const std::size_t from = static_cast<std::size_t>(first * kUnit), to = static_cast<std::size_t>(end * kUnit);
        put(out, i, 4);
        put(out, static_cast<std::uint64_t>(number * kPage) + from, 8);
        const std::size_t old_size = std::min(to, std::max(page.old.size(), from)) - from;
        put(out, old_size, 4);
        out.insert(out.end(), page.old.begin() + static_cast<std::ptrdiff_t>(from),
                   page.old.begin() + static_cast<std::ptrdiff_t>(from + old_size));
        const std::size_t n = std::min(to, std::max(new_size, from)) - from;
        put(out, n, 4);
        put(out, check_sum(page.now.data() + from, n), 8);
      });
    }
  }
  const std::uint64_t total = out.size() + 8;
  for (int i = 0; i < 8; ++i) out[sizeof kMagic + i] = static_cast<std::uint8_t>(total >> (8 * i));
  put(out, check_sum(out.data(), out.size()), 8);
  return out;
}

struct Reader {
  const std::vector<std::uint8_t>& in;
  std::size_t at = 0;
  bool ok = true;
  std::uint64_t take(int bytes) {
    if (at + static_cast<std::size_t>(bytes) > in.size()) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[at + i]) << (8 * i);
    at += static_cast<std::size_t>(bytes);
    return v;
  }
};

struct JournalRecord {
  std::uint32_t file;
  std::int64_t offset;
  std::size_t at, size;     // where the old bytes lie in the journal
  std::size_t new_size = 0;  // the page as the change left it
  std::uint64_t new_sum = 0;
};

struct ParsedJournal {
  bool knows_new = false;  // new lengths and check sums are there
  std::vector<std::string> names;
  std::vector<std::int64_t> lengths, new_lengths;
  std::vector<JournalRecord> records;
};

// False for an incomplete or damaged journal.
bool parse_journal(const std::vector<std::uint8_t>& in, ParsedJournal* out) {
  // Bytes past the journal's own length are left from a longer, earlier
  // change.
  if (in.size() < sizeof kMagic + 16 || !is_journal(in.data())) return false;
  out->knows_new = std::memcmp(in.data(), kMagic, sizeof kMagic) == 0;
  Reader head{in, sizeof kMagic};
  const std::uint64_t total = head.take(8);
  if (total < sizeof kMagic + 16 || total > in.size()) return false;
  const std::size_t body = static_cast<std::size_t>(total) - 8;
  Reader tail{in, body};
  if (tail.take(8) != (out->knows_new ? check_sum(in.data(), body) : old_check_sum(in.data(), body))) return false;
  Reader r{in, sizeof kMagic + 8};
  const std::uint64_t files = r.take(4);
  for (std::uint64_t i = 0; r.ok && i < files; ++i) {
    const std::size_t n = static_cast<std::size_t>(r.take(2));
    if (r.at + n > body) return false;
    out->names.emplace_back(reinterpret_cast<const char*>(in.data() + r.at), n);
    r.at += n;
    out->lengths.push_back(static_cast<std::int64_t>(r.take(8)));
    out->new_lengths.push_back(out->knows_new ? static_cast<std::int64_t>(r.take(8)) : -1);
  }
  const std::uint64_t records = r.take(4);
  for (std::uint64_t i = 0; r.ok && i < records; ++i) {
    JournalRecord rec{};
    rec.file = static_cast<std::uint32_t>(r.take(4));
    rec.offset = static_cast<std::int64_t>(r.take(8));
    rec.size = static_cast<std::size_t>(r.take(4));
    rec.at = r.at;
    if (!r.ok || rec.file >= files || rec.at + rec.size > body || rec.offset < 0) return false;
    r.at += rec.size;
    if (out->knows_new) {
      rec.new_size = static_cast<std::size_t>(r.take(4));
      rec.new_sum = r.take(8);
      if (rec.new_size > static_cast<std::size_t>(kPage)) return false;
    }
    out->records.push_back(rec);
  }
  return r.ok && r.at == body;
}

ChangeOutcome failure(int error, std::string what) { return ChangeOutcome{error, std::move(what)}; }

// True when every file of a complete journal has the length the change
// gave it and every page of it the bytes the change left there.  *error is
// minus errno when a file cannot be read; a file that cannot be opened
// leaves the roll-back to say so.
bool change_reached_files(const ParsedJournal& parsed, int* error) {
  if (!parsed.knows_new) return false;
  std::vector<std::uint8_t> page(kPage);
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    const FileHandle file = file_open(parsed.names[i].c_str(), FileAccess::kRead);
    if (file < 0) return false;
    bool same = file_length(file) == parsed.new_lengths[i];
    for (const JournalRecord& rec : parsed.records) {
      if (!same || rec.file != i) continue;
      const long n = raw_pread(file, page.data(), rec.new_size, rec.offset);
      if (n < 0) *error = static_cast<int>(n);
      same = n == static_cast<long>(rec.new_size) && check_sum(page.data(), rec.new_size) == rec.new_sum;
    }
    file_close(file);
    if (!same) return false;
  }
  return true;
}

// Empties the journal and syncs it: its first bytes are cleared, which
// keeps its length, so that the sync is of data alone and the next change
// overwrites it in place.
ChangeOutcome empty_journal(const std::string& journal) {
  const int fd = file_open(journal.c_str(), FileAccess::kReadWrite);
  if (fd < 0) {
    if (fd == kFileNotFound) return {};
    return failure(fd, "emptying " + base_of(journal));
  }
  const std::uint8_t zeros[sizeof kMagic] = {};
  int r = raw_write(fd, zeros, sizeof zeros, 0);
  if (r == 0) r = raw_sync(fd);
  file_count_system_call();
  ::close(fd);
  if (r != 0) return failure(r, "emptying " + base_of(journal));
  return {};
}

// The old bytes of the open change put back, the old lengths restored.
ChangeOutcome put_back(const OpenChange& change) {
  for (const HeldFile& f : change.files) {
    for (const auto& [number, page] : f.pages)
      if (!page.old.empty())
        if (int r = raw_write(f.file, page.old.data(), page.old.size(), number * kPage); r != 0)
          return failure(r, "putting back " + f.name);
    if (int r = raw_truncate(f.file, f.old_length); r != 0) return failure(r, "putting back the length of " + f.name);
    if (int r = raw_sync(f.file); r != 0) return failure(r, "syncing " + f.name);
  }
  return {};
}

// The journal is kept between changes, empty: only the first change made
// here creates it (and syncs the directory for it).  On success *out is the
// journal open for writing, for the commit to empty it through.
ChangeOutcome write_journal(const OpenChange& change, int* out) {
  // The journal names its files by their plain names, found again in its
  // own directory.
  for (const HeldFile& f : change.files)
    if (directory_of(f.name) != directory_of(change.journal))
      return failure(kChangeForeignName, "the file " + f.name + " of a change beside " + change.journal);
  const std::vector<std::uint8_t> bytes = journal_bytes(change);
  bool created = false;
  int fd = file_open(change.journal.c_str(), FileAccess::kReadWrite);
  if (fd == kFileNotFound) {
    created = true;
    fd = file_create_new(change.journal.c_str());
  }
  if (fd < 0) return failure(fd, "opening " + base_of(change.journal));
  std::uint8_t magic[sizeof kMagic] = {};
  if (!created && raw_pread(fd, magic, sizeof magic, 0) == static_cast<long>(sizeof magic) && is_journal(magic)) {
    // A change that nobody undid yet: its writer held the lock this one
    // holds now, so it is dead or failed; the files must not move on.
    ::close(fd);
    return failure(-EBUSY, "the unfinished change in " + base_of(change.journal));
  }
  int r = raw_write(fd, bytes.data(), bytes.size(), 0);
  std::string what = "writing " + base_of(change.journal);
  // Needed: the old bytes must be on the disk before the first of them is
  // overwritten, or a crash in the middle of the pages leaves nothing to
  // undo them with.
  if (r == 0) {
    r = raw_sync(fd);
    what = "syncing " + base_of(change.journal);
  }
  // Needed once: a new journal is found after a crash only when its name is.
  if (r == 0 && created) {
    r = directory_sync(directory_of(change.journal).c_str());
    what = "syncing the directory of " + base_of(change.journal);
  }
  if (r != 0) {
    // Nothing of the change is in the files: the journal holds nothing.
    const std::uint8_t zeros[sizeof kMagic] = {};
    (void)raw_write(fd, zeros, sizeof zeros, 0);
    (void)raw_sync(fd);
    file_count_system_call();
    ::close(fd);
    return failure(r, what);
  }
  *out = fd;
  return {};
}

// The units the change wrote, neighbouring ones with one write, and each
// file cut (or grown) to its length where the writes do not end there.
ChangeOutcome write_runs(const HeldFile& f) {
  std::vector<std::uint8_t> run;
  std::int64_t run_start = -1;
  std::int64_t end = f.old_length;  // the file's length as the writes leave it
  int r = 0;
  const auto flush = [&] {
    if (run.empty() || r != 0) return;
    r = raw_write(f.file, run.data(), run.size(), run_start);
    end = std::max(end, run_start + static_cast<std::int64_t>(run.size()));
    run.clear();
  };
  for (const auto& held : f.pages) {
    const auto number = held.first;
    const auto& page = held.second;  // named: the lambda below takes it
    const std::int64_t start = number * kPage;
    const std::int64_t new_size = static_cast<std::int64_t>(new_size_of(f, number));
    for_each_run(page, [&](int first, int last) {
      const std::int64_t from = first * kUnit, to = std::min<std::int64_t>(last * kUnit, new_size);
      if (to <= from) return;
      if (!run.empty() && run_start + static_cast<std::int64_t>(run.size()) != start + from) flush();
      if (run.empty()) run_start = start + from;
      run.insert(run.end(), page.now.begin() + from, page.now.begin() + to);
    });
  }
  flush();
  if (r != 0) return failure(r, "writing " + f.name);
  if (end != f.length)
    if (int t = raw_truncate(f.file, f.length); t != 0) return failure(t, "cutting " + f.name);
  return {};
}

ChangeOutcome write_pages(const OpenChange& change) {
  for (const HeldFile& f : change.files)
    if (ChangeOutcome o = write_runs(f); !o.ok()) return o;
  // Needed: the journal is emptied (the change made whole) only once every
  // page is on the disk.  The files' syncs at once, each in a thread of its
  // own but the first: the file system may then put them on the disk in
  // one go.
  std::vector<int> results(change.files.size(), 0);
  std::vector<std::thread> syncs;
  for (std::size_t i = 1; i < change.files.size(); ++i)
    syncs.emplace_back([&results, &change, i] { results[i] = raw_sync(change.files[i].file); });
  if (!change.files.empty()) results[0] = raw_sync(change.files[0].file);
  for (std::thread& t : syncs) t.join();
  for (std::size_t i = 0; i < change.files.size(); ++i)
    if (results[i] != 0) return failure(results[i], "syncing " + change.files[i].name);
  return {};
}

bool has_pages(const OpenChange& change) {
  for (const HeldFile& f : change.files)
    if (!f.pages.empty() || f.length != f.old_length) return true;
  return false;
}

}  // namespace

void change_begin(const char* journal, const std::vector<JournalFile>& files) {
  g_change = OpenChange{};
  g_change.open = true;
  g_change.journal = journal;
  for (const JournalFile& j : files) {
    HeldFile f;
    f.file = j.file;
    f.name = j.name;
    // Not held yet: the file's own length (read from the file itself where
    // a client cache could hold an old one).
    f.old_length = std::max<std::int64_t>(file_length(j.file), 0);
    f.length = f.old_length;
    g_change.files.push_back(std::move(f));
  }
}

bool change_is_open() { return g_change.open; }

void change_abandon() { g_change = OpenChange{}; }

ChangeOutcome change_commit() {
  OpenChange change = std::move(g_change);
  g_change = OpenChange{};
  if (!change.open || !has_pages(change)) return {};
  int journal = -1;
  if (ChangeOutcome o = write_journal(change, &journal); !o.ok()) return o;
  ChangeOutcome written = write_pages(change);
  if (written.ok()) {
    // The change is whole: the journal is emptied, without a sync of its
    // own.  Should a crash of the machine lose the emptying, the journal
    // comes back complete over files that hold every page and length it
    // names as the change left them (they were synced above), and the
    // next opener keeps the change and only empties it
    // (change_journal_roll_back); a kill cannot lose it at all.
    const std::uint8_t zeros[sizeof kMagic] = {};
    const int r = raw_write(journal, zeros, sizeof zeros, 0);
    file_count_system_call();
    ::close(journal);
    if (r == 0) return {};
    // The files hold the whole change, synced: putting the old bytes back
    // now would only race the next opener, which keeps the change the
    // complete journal names.  The change stands, and the outcome says so.
    ChangeOutcome stands = failure(r, "emptying " + base_of(change.journal));
    stands.durable = true;
    return stands;
  } else {
    file_count_system_call();
    ::close(journal);
  }
  // The old bytes back, and the journal emptied; when that fails too the
  // journal keeps them for the next opener to roll back.
  if (put_back(change).ok()) (void)empty_journal(change.journal);
  return written;
}

bool change_holds(FileHandle file) { return held(file) != nullptr; }

long change_held_pwrite(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset) {
  HeldFile* f = held(file);
  if (f == nullptr) return -EBADF;
  if (offset < 0) return -EINVAL;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    int error = 0;
    Page* page = page_of(*f, at / kPage, &error);
    if (page == nullptr) return done > 0 ? static_cast<long>(done) : error;
    const std::int64_t within = at % kPage;
    const std::size_t n = std::min<std::size_t>(size - done, static_cast<std::size_t>(kPage - within));
    std::memcpy(page->now.data() + within, p + done, n);
    page->mark(within, within + static_cast<std::int64_t>(n));
    done += n;
  }
  f->length = std::max(f->length, offset + static_cast<std::int64_t>(size));
  return static_cast<long>(size);
}

long change_held_pread(FileHandle file, void* buffer, std::size_t size, std::int64_t offset) {
  HeldFile* f = held(file);
  if (f == nullptr) return -EBADF;
  if (offset < 0) return -EINVAL;
  const std::int64_t end = std::min(f->length, offset + static_cast<std::int64_t>(size));
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::int64_t at = offset;
  while (at < end) {
    const std::int64_t number = at / kPage, within = at % kPage;
    const std::size_t n = static_cast<std::size_t>(std::min(end - at, kPage - within));
    auto it = f->pages.find(number);
    if (it != f->pages.end()) {
      std::memcpy(p + (at - offset), it->second.now.data() + within, n);
    } else {
      // Bytes the change did not touch: the file's own, zeros past its
      // old end.
      std::memset(p + (at - offset), 0, n);
      const std::int64_t from_file = std::clamp<std::int64_t>(f->old_length - at, 0, static_cast<std::int64_t>(n));
      if (from_file > 0) {
        const long got = raw_pread(f->file, p + (at - offset), static_cast<std::size_t>(from_file), at);
        if (got < 0) return at > offset ? static_cast<long>(at - offset) : got;
      }
    }
    at += static_cast<std::int64_t>(n);
  }
  return static_cast<long>(std::max<std::int64_t>(0, end - offset));
}

std::int64_t change_held_length(FileHandle file) {
  HeldFile* f = held(file);
  return f == nullptr ? -EBADF : f->length;
}

int change_held_truncate(FileHandle file, std::int64_t length) {
  HeldFile* f = held(file);
  if (f == nullptr) return -EBADF;
  if (length < 0) return -EINVAL;
  // Bytes past the new end read as zeros when the file grows again.
  for (auto& [number, page] : f->pages) {
    const std::int64_t start = number * kPage;
    if (start + kPage > length) {
      const std::int64_t cut = std::clamp<std::int64_t>(length - start, 0, kPage);
      std::fill(page.now.begin() + cut, page.now.end(), 0);
      page.mark(cut, kPage);
    }
  }
  if (length < f->old_length) {
    for (std::int64_t n = length / kPage; n * kPage < f->old_length; ++n) {
      int error = 0;
      Page* page = page_of(*f, n, &error);
      if (page == nullptr) return error;
      const std::int64_t start = n * kPage;
      const std::int64_t cut = std::clamp<std::int64_t>(length - start, 0, kPage);
      std::fill(page->now.begin() + cut, page->now.end(), 0);
      page->mark(cut, kPage);
    }
  }
  f->length = length;
  return 0;
}

ChangeOutcome change_journal_roll_back(const char* journal, bool* rolled_back) {
  if (rolled_back != nullptr) *rolled_back = false;
  const int fd = file_open(journal, FileAccess::kRead);
  if (fd < 0) {
    // ESTALE: a name that a network client still remembers for a journal
    // another machine has deleted since.
    if (fd == kFileNotFound || fd == -ESTALE) return {};
    return failure(fd, "opening " + base_of(journal));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    file_count_system_call();
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = minus_errno();
      ::close(fd);
      if (e == -ESTALE && bytes.empty()) return {};  // deleted since, as above
      return failure(e, "reading " + base_of(journal));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  if (bytes.size() < sizeof kMagic || !is_journal(bytes.data())) return {};
  ParsedJournal parsed;
  // An incomplete journal was still being written: its change never
  // reached the files.
  if (!parse_journal(bytes, &parsed)) return empty_journal(journal);
  // Its files are found in its own directory by their plain names; a
  // journal that names anything else was not written by a change (another
  // user of a shared directory can put any bytes there) and nothing is
  // written for it.
  for (std::string& name : parsed.names) {
    if (!plain_name(name))
      return failure(kChangeForeignName, base_of(journal) + " names \"" + printable(name) +
                                             "\", not a file of its own directory; nothing undone");
    name = beside(journal, name);
  }
  // A change whose every page reached the files (a commit that lost the
  // emptying of the journal to a crash of the machine, or a writer killed
  // after its last page) is kept: the files are synced, since a killed
  // writer's pages may not be on the disk yet, and the journal emptied.
  if (int r = 0; change_reached_files(parsed, &r)) {
    for (const std::string& name : parsed.names) {
      const FileHandle file = file_open(name.c_str(), FileAccess::kRead);
      if (file < 0) return failure(file, "opening " + name + " to sync it");
      const int synced = raw_sync(file);
      file_close(file);
      if (synced != 0) return failure(synced, "syncing " + name);
    }
    return empty_journal(journal);
  } else if (r != 0) {
    return failure(r, "reading the files of " + base_of(journal));
  }
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    const FileHandle file = file_open(parsed.names[i].c_str(), FileAccess::kReadWrite);
    if (file < 0) return failure(file, "opening " + parsed.names[i] + " to undo an unfinished change");
    ChangeOutcome o;
    for (const JournalRecord& rec : parsed.records)
      if (rec.file == i && o.ok())
        if (int r = raw_write(file, bytes.data() + rec.at, rec.size, rec.offset); r != 0)
          o = failure(r, "undoing an unfinished change of " + parsed.names[i]);
    if (o.ok())
      if (int r = raw_truncate(file, parsed.lengths[i]); r != 0)
        o = failure(r, "undoing an unfinished change of " + parsed.names[i]);
    if (o.ok())
      if (int r = raw_sync(file); r != 0) o = failure(r, "syncing " + parsed.names[i]);
    file_close(file);
    if (!o.ok()) return o;
  }
  if (rolled_back != nullptr) *rolled_back = true;
  return empty_journal(journal);
}

int change_journal_settle(const char* journal) {
  const int fd = file_open(journal, FileAccess::kRead);
  if (fd < 0) return fd == kFileNotFound ? 0 : fd;
  const int r = raw_sync(fd);
  file_count_system_call();
  ::close(fd);
  return r;
}

bool change_journal_holds_change(const char* journal) {
  const int fd = file_open(journal, FileAccess::kRead);
  if (fd < 0) return false;
  std::uint8_t magic[sizeof kMagic] = {};
  const bool holds = raw_pread(fd, magic, sizeof magic, 0) == static_cast<long>(sizeof magic) && is_journal(magic);
  file_count_system_call();
  ::close(fd);
  return holds;
}

std::string change_error_text(int error) {
  switch (-error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EIO: return "an I/O error";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the file system is read-only";
    case -kChangeForeignName: return "a journal names its files in its own directory only";
    default: return file_error_text(error);
  }
}
