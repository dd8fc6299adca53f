// The share file of a dictionary directory and the use of its dictionary,
// read from the byte locks of DICCIO.idx.
#include "dictionary/dictionary_sharing.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "isam/lock_bytes.h"
#include "platform/byte_lock.h"
#include "platform/file_system_sharing.h"

namespace {

// Another program's operation holds byte 1 for well under a millisecond;
// longer than this is a program that works on the dictionary alone.
constexpr auto kOperationWait = std::chrono::milliseconds(1000);
// An operation's byte is tried again every 5 ms, so the 1000 ms of kOperationWait allow at most
// about 200 tries before giving up.
constexpr auto kPoll = std::chrono::milliseconds(5);

constexpr char kShareNote[] =
    "This dictionary directory is shared: several users may use the dictionary at once.\n"
    "Turn it off with: ./dic share off (while nobody has the dictionary open).\n";

// An empty directory gives the bare name, which the system resolves against the current directory;
// "/d" and "/d/" both give "/d/DICCIO.idx".
std::string in_directory(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string error_text(int code) { return file_error_text(code); }

// Only tests the slots and takes none. The answer lasts no longer than the call unless the caller
// holds byte 1, as sharing_set and sharing_alone_take do.
bool any_slot_held(FileHandle index) {
  for (int s = 0; s < kIdxLockSlots; ++s)
    if (byte_lock_test(index, idx_lock_byte_of_slot(s)) == kByteLockHeld) return true;
  return false;
}

// Opens the index for taking locks: kDone with *index -1 when there is
// none.
SharingResult open_index(const std::string& directory, FileHandle* index, std::string* why) {
  const std::string path = in_directory(directory, kDictionaryIndex);
  *index = file_open(path.c_str(), FileAccess::kReadWrite);
  if (*index >= 0) return SharingResult::kDone;
  // A missing index is no error: there is nothing to lock, and callers tell this case by kDone
  // with a negative handle.
  if (*index == kFileNotFound) {
    *index = -1;
    return SharingResult::kDone;
  }
  if (why != nullptr) *why = path + ": " + error_text(*index);
  *index = -1;
  return SharingResult::kFailed;
}

// One lock call that must be granted or held; anything else (no locks on
// this file system) is a failure.
SharingResult try_lock(FileHandle index, std::int64_t offset, const std::string& directory, std::string* why) {
  const int r = byte_lock_try(index, offset);
  if (r == kByteLockOk) return SharingResult::kDone;
  if (r == kByteLockHeld) return SharingResult::kInUse;
  if (why != nullptr) *why = in_directory(directory, kDictionaryIndex) + ": the file system refuses byte-range locks";
  return SharingResult::kFailed;
}

// The note is a new file: whatever stands at its name (a link another user
// of the directory put there among others) is refused, never written
// through.
SharingResult write_share_file(const std::string& path, std::string* why) {
  FileHandle f = file_create_new(path.c_str());
  if (f == -EEXIST) {
    if (!file_is_not_regular(path.c_str())) return SharingResult::kDone;  // made meanwhile by another
    f = file_is_link(path.c_str()) ? kFileIsLink : kFileNotRegular;
  }
  if (f < 0) {
    if (why != nullptr) *why = path + ": " + error_text(f);
    return SharingResult::kFailed;
  }
  const long n = file_write(f, kShareNote, std::strlen(kShareNote));
  const int closed = file_close(f);
  if (n != static_cast<long>(std::strlen(kShareNote)) || closed != 0) {
    file_delete(path.c_str());
    if (why != nullptr) *why = path + ": " + (n < 0 ? error_text(static_cast<int>(n)) : closed != 0 ? error_text(closed) : "the disk is full");
    return SharingResult::kFailed;
  }
  return SharingResult::kDone;
}

}  // namespace

bool sharing_is_on(const std::string& directory) {
  return file_exists(in_directory(directory, kShareFileName).c_str());
}

bool sharing_dictionary_in_use(const std::string& directory) {
  FileHandle index = -1;
  if (open_index(directory, &index, nullptr) != SharingResult::kDone || index < 0) return false;
  // Byte 0 shows an exclusive opener, byte 1 a running operation or a program working alone, a
  // slot a shared opener that may be idle.
  const bool used = byte_lock_test(index, kIdxLockByteExclusive) == kByteLockHeld ||
                    byte_lock_test(index, kIdxLockByteHeader) == kByteLockHeld || any_slot_held(index);
  file_close(index);
  return used;
}

bool sharing_file_system_safe(const std::string& directory, std::string* why) {
  const FileSystemSharing fs = file_system_sharing(directory);
  if (fs.safe) return true;
  if (why != nullptr) {
    *why = fs.problem + " (" + fs.type + " at " + fs.mount_point + "); set: ";
    for (std::size_t i = 0; i < fs.settings.size(); ++i) *why += (i > 0 ? "; " : "") + fs.settings[i];
    *why += " (checked: " + fs.checked + ")";
  }
  return false;
}

SharingResult sharing_set(const std::string& directory, bool on, std::string* why) {
  if (on && !sharing_file_system_safe(directory, why)) return SharingResult::kUnsafe;
  FileHandle index = -1;
  SharingResult r = open_index(directory, &index, why);
  if (r != SharingResult::kDone) return r;
  if (index >= 0) {
    r = try_lock(index, kIdxLockByteExclusive, directory, why);
    if (r == SharingResult::kDone) r = try_lock(index, kIdxLockByteHeader, directory, why);
    if (r == SharingResult::kDone && any_slot_held(index)) r = SharingResult::kInUse;
    // Locks of an index that a replacement has put another in place of
    // keep nobody out: the choice waits for that replacement's end.
    if (r == SharingResult::kDone && !file_still_named(index, in_directory(directory, kDictionaryIndex).c_str()))
      r = SharingResult::kInUse;
  }
  if (r == SharingResult::kDone) {
    const std::string path = in_directory(directory, kShareFileName);
    if (on && file_is_not_regular(path.c_str())) {
      if (why != nullptr) *why = path + ": " + error_text(file_is_link(path.c_str()) ? kFileIsLink : kFileNotRegular);
      r = SharingResult::kFailed;
    } else if (on && !file_exists(path.c_str())) {
      r = write_share_file(path, why);
    } else if (!on && file_exists(path.c_str())) {
      const int d = file_delete(path.c_str());
      if (d != 0) {
        if (why != nullptr) *why = path + ": " + error_text(d);
        r = SharingResult::kFailed;
      }
    }
  }
  if (index >= 0) file_close(index);  // releases both bytes
  return r;
}

SharingResult sharing_alone_take(const std::string& directory, DictionaryAlone* hold) {
  hold->index = -1;
  FileHandle index = -1;
  SharingResult r = open_index(directory, &index, nullptr);
  if (r != SharingResult::kDone || index < 0) return r;
  const std::string path = in_directory(directory, kDictionaryIndex);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    const int l = byte_lock_try(index, kIdxLockByteHeader);
    if (l == kByteLockOk) {
      if (file_still_named(index, path.c_str())) break;
      // A replacement put a new index under the name meanwhile: the lock
      // of the old one holds nobody off.  The file under the name now is
      // the one to hold.
      file_close(index);
      r = open_index(directory, &index, nullptr);
      if (r != SharingResult::kDone || index < 0) return r;
      continue;
    }
    if (l != kByteLockHeld) {
      // No locks on this file system: nobody can share it either.
      hold->index = index;
      return SharingResult::kDone;
    }
    if (Clock::now() - start >= kOperationWait) {
      file_close(index);
      return SharingResult::kInUse;
    }
    std::this_thread::sleep_for(kPoll);
  }
  if (byte_lock_test(index, kIdxLockByteExclusive) == kByteLockHeld || any_slot_held(index)) {
    file_close(index);
    return SharingResult::kInUse;
  }
  hold->index = index;
  return SharingResult::kDone;
}

void sharing_alone_release(DictionaryAlone* hold) {
  if (hold->index < 0) return;
  file_close(hold->index);
  hold->index = -1;
}
