// The lock-free, checked read of the dictionary.
#include "tools/dicmd/dictionary_reader.h"

#include <cerrno>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "isam/lock_bytes.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/uncached_file.h"
#include "tables/table_change.h"
#include "tables/table_replace.h"
#include "dictionary/dictionary_sharing.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the files must have been left alone before a read starts, and
// how long the reader keeps trying: answers come within a second.
constexpr auto kQuiet = std::chrono::milliseconds(30);
constexpr auto kPause = std::chrono::milliseconds(10);
constexpr auto kGiveUp = std::chrono::milliseconds(800);
// How long a reader of a shared directory waits for its turn at the
// writers' lock: writers hold it for one change at a time, but a few that
// add without a pause may take it in turn for a while before the system
// lets the reader in.  A reader of a dictionary that is not shared waits as
// long as its --wait says.
constexpr auto kSharedLockWait = std::chrono::seconds(3);

struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileState& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileState state_of(const struct stat& st) {
  return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool file_state(FileHandle file, FileState* out) {
  struct stat st;
  if (::fstat(file, &st) != 0) return false;
  *out = state_of(st);
  return true;
}

bool name_state(const std::string& name, FileState* out) {
  struct stat st;
  // A name there as spelled is the file it stands for; only a missing one
  // is looked up ignoring case.
  if (::stat(name.c_str(), &st) != 0) {
    char resolved[256];
    if (errno != ENOENT || file_resolve_name(name.c_str(), resolved, sizeof resolved) != 0 ||
        name == resolved || ::stat(resolved, &st) != 0)
      return false;
  }
  *out = state_of(st);
  return true;
}

// Time since the later of the two last changes of a file.
std::chrono::nanoseconds age(const FileState& s) {
  const timespec& t = (s.changed.tv_sec > s.modified.tv_sec ||
                       (s.changed.tv_sec == s.modified.tv_sec && s.changed.tv_nsec > s.modified.tv_nsec))
                          ? s.changed
                          : s.modified;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec - t.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - t.tv_nsec);
}

// One open pair of files, read-only.
struct OpenPair {
  std::string data_name, index_name;
  FileHandle data = -1;
  IndexHandle index{};
  bool index_open = false;
  FileState data_state, index_state;

  ~OpenPair() {
    if (index_open) idx_close(&index);
    if (data >= 0) file_close(data);
  }
};

// kIndexMissing is tried again like kAgain (a rename may be under way),
// and is damage once it lasts.
enum class Attempt { kDone, kAgain, kIndexMissing, kDamaged, kNoDictionary, kFailed };

// Whether another program holds the index open exclusively or is inside a
// shared operation: only for the wording of a message.
bool held_by_another(FileHandle index_file) {
  return byte_lock_test(index_file, kIdxLockByteExclusive) == kByteLockHeld ||
         byte_lock_test(index_file, kIdxLockByteHeader) == kByteLockHeld;
}

Attempt attempt(const ReadBody& body, bool allow_damage, std::string* message, bool* holder, bool held) {
  OpenPair p;
  const ReplaceCurrentFiles names = table_replace_current_files(kWorkTableName, kDictionaryName);
  p.data_name = names.data;
  p.index_name = names.index;
  p.data = file_open(p.data_name.c_str(), FileAccess::kRead);
  if (p.data < 0) {
    if (p.data == kFileNotFound && !file_exists(p.index_name.c_str())) return Attempt::kNoDictionary;
    *message = open_failure(p.data_name, p.data, false);
    return p.data == kFileNotFound ? Attempt::kAgain : Attempt::kFailed;
  }
  // Other machines may be writing: its length and records are read from the
  // file, past any client cache.
  file_bypass_client_cache(p.data);
  // The index is opened before it is known to be quiet: a read-only open
  // changes nothing, and the descriptor is what is watched from then on.
  const std::int16_t r = idx_open_read_only(&p.index, p.index_name.c_str());
  if (r == kIdxNotFound) {
    if (file_exists(p.index_name.c_str())) {
      *message = open_failure(p.index_name, 0, false);
      return Attempt::kFailed;
    }
    *message = p.index_name + " is missing beside " + p.data_name;
    return Attempt::kIndexMissing;
  }
  p.index_open = r == kIdxOk;
  if (!file_state(p.data, &p.data_state)) return Attempt::kFailed;
  FileHandle watched = p.index_open ? p.index.file : -1;
  if (!p.index_open) {
    // A header that cannot be trusted may be one being written: the file is
    // watched by name until it has been quiet as long as any other.
    if (!name_state(p.index_name, &p.index_state)) return Attempt::kAgain;
  } else if (!file_state(watched, &p.index_state)) {
    return Attempt::kFailed;
  }
  // A time ahead of the clock (another machine's, on a shared disk) cannot
  // be waited out and counts as quiet.
  const auto young = [](const FileState& s) {
    const auto a = age(s);
    return a >= std::chrono::nanoseconds(0) && a < kQuiet;
  };
  // Under the writers' lock nothing is in the middle of a change.
  if (!held && (young(p.data_state) || young(p.index_state))) return Attempt::kAgain;

  ReadAttempt a;
  if (!p.index_open && !allow_damage) {
    a.sound = false;
    a.problem = p.index_name + " cannot be opened as an index (engine result " + std::to_string(r) + ")";
  } else {
    const EntryLayout layout;
    const DataFile data = layout.data_file(p.data);
    const DataShape shape = data_shape(data);
    if (shape.error != 0) {
      *message = "cannot read " + p.data_name + ": " + std::strerror(-shape.error);
      return Attempt::kFailed;
    }
    DictionaryView view(p.index_open ? &p.index : nullptr, data, p.data_name, &layout, shape, p.index_name, r);
    a = body(view);
  }

  // Unchanged, and still what the names stand for?
  FileState data_after, index_after, data_named, index_named;
  const bool same = file_state(p.data, &data_after) && data_after == p.data_state &&
                    (p.index_open ? file_state(watched, &index_after) : name_state(p.index_name, &index_after)) &&
                    index_after == p.index_state && table_replace_current_files(kWorkTableName, kDictionaryName) == names &&
                    name_state(p.data_name, &data_named) && data_named == p.data_state &&
                    name_state(p.index_name, &index_named) && index_named == p.index_state;
  if (!same) {
    // Who spoilt the read is asked only then, for the wording of a busy
    // dictionary's message.
    if (p.index_open) *holder = held_by_another(watched);
    return Attempt::kAgain;
  }
  if (a.sound || allow_damage) return Attempt::kDone;
  *message = a.problem;
  return Attempt::kDamaged;
}

}  // namespace

void DictionaryView::read_failed(int error) const {
  fail(kExitFailed, "reading " + data_path_ + " failed: " + std::strerror(-error));
}

EntryRecord DictionaryView::record(std::int32_t n) const {
  if (whole_) {
    if (n < 1 || n > contents_.records()) return EntryRecord{};
    return entry_record_parse(*layout_, contents_.slot(n));
  }
  for (const ReadSlot& s : recent_)
    if (s.n == n) return entry_record_parse(*layout_, s.bytes.data());
  std::vector<Byte> slot(layout_->record_length());
  const int r = data_read_whole_slot(data_, n, slot.data());
  if (r < 0) read_failed(r);
  if (r != 1) return EntryRecord{};
  constexpr std::size_t kRecentSlots = 16;
  if (recent_.size() < kRecentSlots) {
    recent_.push_back(ReadSlot{n, std::move(slot)});
    return entry_record_parse(*layout_, recent_.back().bytes.data());
  }
  ReadSlot& kept = recent_[next_recent_];
  next_recent_ = (next_recent_ + 1) % kRecentSlots;
  kept = ReadSlot{n, std::move(slot)};
  return entry_record_parse(*layout_, kept.bytes.data());
}

void DictionaryView::read_all_records() const {
  contents_ = data_read_whole(data_);
  // A failing read: record by record after all, which tells a lasting one.
  whole_ = contents_.error == 0;
}

std::int32_t DictionaryView::free_head() const {
  if (whole_) return contents_.free_head();
  std::vector<Byte> header(layout_->record_length());
  const int r = data_read_whole_slot(data_, 0, header.data());
  if (r < 0) read_failed(r);
  return r == 1 ? data_decode_free_head(header.data()) : 0;
}

bool DictionaryView::confirm(const char* key, std::int32_t record, std::string* value, std::string* problem) const {
  const auto where = [record] { return "the index entry of record " + std::to_string(record); };
  if (record < 1 || record > record_count()) {
    *problem = where() + " names no record of " + std::to_string(record_count());
    return false;
  }
  EntryRecord e = this->record(record);
  if (e.state != RecordState::kLive) {
    *problem = where() + " names a record that is " +
               (e.state == RecordState::kFree ? std::string("deleted") : "unsound: " + e.problem);
    return false;
  }
  if (e.value != key) {
    *problem = where() + " holds another text than the record";
    return false;
  }
  *value = std::move(e.value);
  return true;
}

namespace {

std::string seconds_text(long seconds) { return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"); }

// The lock every change of the dictionary takes for its writes, byte 0 of
// the data file (the table lock of a shared directory; an exclusive
// program takes it for each pair it adds or deletes): while a reader holds
// it, no change is in progress.  Taken only when the quiet moments a reader
// looks for do not come, and only by a user who may write the data file
// (a write lock needs a descriptor open for writing).
class WritersLock {
 public:
  ~WritersLock() {
    if (file_ >= 0) {
      if (held_) byte_unlock(file_, 0);
      file_close(file_);
    }
  }
  bool held() const { return held_; }
  // False until the data file could be opened for writing (the lock needs
  // it; a user who may not write never takes the lock).
  bool open() const { return file_ >= 0; }
  // Tries until the deadline; false when it cannot be had.
  bool take(std::chrono::steady_clock::time_point deadline) {
    if (held_) return true;
    if (file_ < 0) {
      const std::string name = table_replace_current_file(kWorkTableName, kDictionaryName, ".dtc");
      file_ = file_open(name.c_str(), FileAccess::kReadWrite);
      if (file_ < 0) return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return held_ = byte_lock_wait_for(file_, 0, std::max<long>(1, static_cast<long>(left))) == kByteLockOk;
  }

 private:
  FileHandle file_ = -1;
  bool held_ = false;
};

}  // namespace

ReadResult read_dictionary(const ReadBody& body, std::string* message, bool allow_damage, bool undo_unfinished,
                           long wait_seconds) {
  const Clock::time_point give_up = Clock::now() + kGiveUp;
  const bool shared = undo_unfinished && sharing_is_on("");
  const Clock::duration lock_wait =
      shared ? std::max<Clock::duration>(kSharedLockWait, std::chrono::seconds(wait_seconds))
             : Clock::duration(std::chrono::seconds(wait_seconds));
  // The writers' lock asked for and not had in time.
  bool lock_refused = false;
  const auto take_lock = [&](WritersLock& writers) {
    if (writers.take(Clock::now())) return true;
    if (!writers.open()) return false;
    if (!shared && wait_seconds > 0)
      say_error("the dictionary is being changed by another program; waiting up to " +
                seconds_text(wait_seconds) + " for it");
    if (lock_wait > Clock::duration::zero() && writers.take(Clock::now() + lock_wait)) return true;
    lock_refused = true;
    return false;
  };
  // What a writer that died in the middle of a change left is undone first.
  if (std::string why; undo_unfinished && !table_change_recover_beside(kDictionaryName, &why)) {
    *message = "undoing an unfinished change of the dictionary failed: " + why;
    return ReadResult::kFailed;
  }
  bool holder = false;
  std::string last;
  WritersLock writers;
  bool lock_tried = false;
  bool damage_judged_again = false;
  for (;;) {
    last.clear();
    const Attempt a = attempt(body, allow_damage, &last, &holder, writers.held());
    // Damage or a failed read seen without the writers' lock may be a
    // writer's change met half way where the file system does not show the
    // change in the files' times (a network client's cache): it is judged
    // again under the lock before it is told.
    if ((a == Attempt::kDamaged || a == Attempt::kFailed) && undo_unfinished && !damage_judged_again) {
      damage_judged_again = true;
      lock_tried = true;
      if (writers.held() || take_lock(writers)) {
        std::this_thread::sleep_for(kPause);
        continue;
      }
    }
    switch (a) {
      case Attempt::kDone: return ReadResult::kRead;
      case Attempt::kNoDictionary:
        *message = "there is no dictionary here (" + std::string(kDictionaryData) + " is missing)";
        return ReadResult::kNoDictionary;
      case Attempt::kDamaged:
        *message = "the dictionary is damaged: " + last;
        return ReadResult::kDamaged;
      case Attempt::kFailed:
        *message = last.empty() ? std::string("the dictionary files cannot be read") : last;
        return ReadResult::kFailed;
      case Attempt::kAgain:
      case Attempt::kIndexMissing: break;
    }
    // Once a read has been spoilt by a writer, the reader takes the
    // writers' lock for its reads, as a dictionary program does for its
    // look-ups; it gives up only when that lock cannot be had.
    if (a == Attempt::kAgain && undo_unfinished && !writers.held() && !lock_tried) {
      lock_tried = true;
      if (take_lock(writers)) continue;
    }
    if (Clock::now() >= (writers.held() ? give_up + kSharedLockWait : give_up)) {
      if (a == Attempt::kIndexMissing) {
        *message = "the dictionary is damaged: " + last;
        return ReadResult::kDamaged;
      }
      if (lock_refused && !shared) {
        // What it waited for: the lock every change of the files holds.
        *message = "the dictionary kept changing while it was read, and another program held the writers' "
                   "lock (byte 0 of " + std::string(kDictionaryData) + ") " +
                   (wait_seconds == 0 ? std::string("when it was asked for (--wait SECONDS waits for it)")
                                      : "for the " + seconds_text(wait_seconds) + " of --wait");
      } else {
        *message = holder ? "the dictionary is in use by another program and kept changing while it was read; "
                            "try again"
                          : "the dictionary kept changing while it was read; try again";
      }
      if (!last.empty()) *message += " (" + last + ")";
      return ReadResult::kBusy;
    }
    std::this_thread::sleep_for(kPause);
  }
}

void fail_unless_read(ReadResult result, const std::string& message) {
  switch (result) {
    case ReadResult::kRead: return;
    case ReadResult::kBusy: fail(kExitBusy, message);
    case ReadResult::kDamaged: fail(kExitDamaged, message + "; see dicmd check");
    case ReadResult::kNoDictionary:
    case ReadResult::kFailed: fail(kExitFailed, message);
  }
}
