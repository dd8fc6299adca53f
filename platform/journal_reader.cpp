// The roll-back of a journal left behind, and the looks at a journal that
// the programs take before they change its files.
#include "platform/journal_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/change_journal.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/journal_format.h"
#include "platform/journal_writer.h"

namespace {

ChangeOutcome failure(int error, std::string what) { return ChangeOutcome{error, std::move(what)}; }

std::string base_of(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A name read from a journal, for a message: bytes outside printable
// ASCII as "?".
std::string printable(const std::string& name) {
  std::string out;
  for (const char c : name) out += c >= 0x20 && c < 0x7F ? c : '?';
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
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    at += static_cast<std::size_t>(bytes);
    return v;
  }
};

// The first bytes say which journal it is (J2).
JournalState state_of_magic(const std::uint8_t* first, std::size_t size) {
  if (size < sizeof kJournalMagic || !std::equal(first, first + kJournalFamilyBytes, kJournalMagic)) return JournalState::kEmpty;
  return first[kJournalFamilyBytes] == kJournalMagic[kJournalFamilyBytes] ? JournalState::kComplete : JournalState::kOtherFormat;
}

// The whole journal, read through the file layer (a regular file, never
// through a link).  *missing tells a journal that is not there.
int read_journal(const char* journal, std::vector<std::uint8_t>* bytes, bool* missing) {
  *missing = false;
  const FileHandle fd = file_open(journal, FileAccess::kRead);
  // ESTALE: a name that a network client still remembers for a journal
  // another machine has deleted since.
  if (fd == kFileNotFound || fd == -ESTALE) {
    *missing = true;
    return 0;
  }
  if (fd < 0) return fd;
  File& file = file_object(fd);
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const long n = file.pread(chunk, sizeof chunk, static_cast<std::int64_t>(bytes->size()));
    if (n < 0) {
      file_close(fd);
      if (n == -ESTALE && bytes->empty()) {  // deleted since, as above
        *missing = true;
        return 0;
      }
      return static_cast<int>(n);
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
    if (static_cast<std::size_t>(n) < sizeof chunk) break;
  }
  file_close(fd);
  return 0;
}

// J6: true when every file of a complete journal has the length the change
// gave it and every run the bytes the change left there.  *error is minus
// errno when a file cannot be read; a file that cannot be opened leaves
// the roll-back to say so.
bool change_reached_files(const ParsedJournal& parsed, int* error) {
  std::vector<std::uint8_t> page(kJournalPage);
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    const FileHandle fd = file_open(parsed.names[i].c_str(), FileAccess::kRead);
    if (fd < 0) return false;
    File& file = file_object(fd);
    bool same = file.length() == parsed.new_lengths[i];
    for (const JournalRecord& rec : parsed.records) {
      if (!same || rec.file != i) continue;
      const long n = file.pread(page.data(), rec.new_size, rec.offset);
      if (n < 0) *error = static_cast<int>(n);
      same = n == static_cast<long>(rec.new_size) && journal_check_sum(page.data(), rec.new_size) == rec.new_sum;
    }
    file_close(fd);
    if (!same) return false;
  }
  return true;
}

// J5: every record's old bytes written back to its file, each file cut to
// its old length and synced.
ChangeOutcome undo(const std::vector<std::uint8_t>& bytes, const ParsedJournal& parsed) {
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    const std::string& name = parsed.names[i];
    const FileHandle fd = file_open(name.c_str(), FileAccess::kReadWrite);
    if (fd < 0) return failure(fd, "opening " + name + " to undo an unfinished change");
    File& file = file_object(fd);
    ChangeOutcome o;
    for (const JournalRecord& rec : parsed.records) {
      if (rec.file != i || !o.ok()) continue;
      const long n = file.pwrite(bytes.data() + rec.at, rec.size, rec.offset);
      if (n < 0 || static_cast<std::size_t>(n) < rec.size)
        o = failure(n < 0 ? static_cast<int>(n) : -ENOSPC, "undoing an unfinished change of " + name);
    }
    if (o.ok())
      if (int r = file.truncate(parsed.lengths[i]); r != 0) o = failure(r, "undoing an unfinished change of " + name);
    if (o.ok())
      if (int r = file.sync(); r != 0) o = failure(r, "syncing " + name);
    file_close(fd);
    if (!o.ok()) return o;
  }
  return {};
}

}  // namespace

bool journal_plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

JournalState journal_parse(const std::vector<std::uint8_t>& in, ParsedJournal* out) {
  const JournalState kind = state_of_magic(in.data(), in.size());
  if (kind != JournalState::kComplete) return kind;
  Reader head{in, kJournalTotalAt};
  const std::uint64_t total = head.take(8);
  if (total < kJournalFilesAt + 8 || total > in.size()) return JournalState::kIncomplete;
  const std::size_t body = static_cast<std::size_t>(total) - 8;
  Reader tail{in, body};
  if (tail.take(8) != journal_check_sum(in.data(), body)) return JournalState::kIncomplete;
  Reader r{in, kJournalFilesAt};
  const std::uint64_t files = r.take(4);
  for (std::uint64_t i = 0; r.ok && i < files; ++i) {
    const std::size_t n = static_cast<std::size_t>(r.take(2));
    if (r.at + n > body) return JournalState::kIncomplete;
    out->names.emplace_back(reinterpret_cast<const char*>(in.data() + r.at), n);
    r.at += n;
    out->lengths.push_back(static_cast<std::int64_t>(r.take(8)));
    out->new_lengths.push_back(static_cast<std::int64_t>(r.take(8)));
  }
  const std::uint64_t records = r.take(4);
  for (std::uint64_t i = 0; r.ok && i < records; ++i) {
    JournalRecord rec{};
    rec.file = static_cast<std::uint32_t>(r.take(4));
    rec.offset = static_cast<std::int64_t>(r.take(8));
    rec.size = static_cast<std::size_t>(r.take(4));
    rec.at = r.at;
    if (!r.ok || rec.file >= files || rec.at + rec.size > body || rec.offset < 0) return JournalState::kIncomplete;
    r.at += rec.size;
    rec.new_size = static_cast<std::size_t>(r.take(4));
    rec.new_sum = r.take(8);
    if (rec.new_size > static_cast<std::size_t>(kJournalPage)) return JournalState::kIncomplete;
    out->records.push_back(rec);
  }
  return r.ok && r.at == body ? JournalState::kComplete : JournalState::kIncomplete;
}

ChangeOutcome change_journal_roll_back(const char* journal, bool* rolled_back) {
  if (rolled_back != nullptr) *rolled_back = false;
  std::vector<std::uint8_t> bytes;
  bool missing = false;
  if (int r = read_journal(journal, &bytes, &missing); r != 0) return failure(r, "reading " + base_of(journal));
  if (missing) return {};
  ParsedJournal parsed;
  switch (journal_parse(bytes, &parsed)) {
    case JournalState::kEmpty: return {};
    // J3: still being written; its change never reached the files.
    case JournalState::kIncomplete: return journal_empty(journal);
    case JournalState::kOtherFormat:
      return failure(kChangeOtherFormat, base_of(journal) + " holds a change this build cannot undo; nothing undone");
    case JournalState::kComplete: break;
  }
  // J4: its files, by their plain names, in its own directory.
  for (std::string& name : parsed.names) {
    if (!journal_plain_name(name))
      return failure(kChangeForeignName, base_of(journal) + " names \"" + printable(name) +
                                             "\", not a file of its own directory; nothing undone");
    name = journal_beside(journal, name);
  }
  // J6: a change whose every page reached the files is kept: they are
  // synced (a killed writer's pages may not be on the disk yet), and the
  // journal emptied.
  if (int r = 0; change_reached_files(parsed, &r)) {
    for (const std::string& name : parsed.names) {
      const FileHandle fd = file_open(name.c_str(), FileAccess::kRead);
      if (fd < 0) return failure(fd, "opening " + name + " to sync it");
      const int synced = file_object(fd).sync();
      file_close(fd);
      if (synced != 0) return failure(synced, "syncing " + name);
    }
    return journal_empty(journal);
  } else if (r != 0) {
    return failure(r, "reading the files of " + base_of(journal));
  }
  if (ChangeOutcome o = undo(bytes, parsed); !o.ok()) return o;
  if (rolled_back != nullptr) *rolled_back = true;
  return journal_empty(journal);
}

int change_journal_settle(const char* journal) {
  const FileHandle fd = file_open(journal, FileAccess::kRead);
  if (fd < 0) return fd == kFileNotFound ? 0 : fd;
  const int r = file_object(fd).sync();
  file_close(fd);
  return r;
}

bool change_journal_holds_change(const char* journal) {
  const FileHandle fd = file_open(journal, FileAccess::kRead);
  if (fd < 0) return false;
  std::uint8_t magic[sizeof kJournalMagic] = {};
  const long n = file_object(fd).pread(magic, sizeof magic, 0);
  file_close(fd);
  return n == static_cast<long>(sizeof magic) && state_of_magic(magic, sizeof magic) != JournalState::kEmpty;
}
