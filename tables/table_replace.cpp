// The marker, the renames and the syncs of a table replacement.
#include "tables/table_replace.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "isam/lock_bytes.h"
#include "platform/byte_lock.h"
#include "platform/file_modes.h"
#include "platform/file_sync.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"
#include "tables/table_change.h"

namespace {

constexpr const char* kExtensions[] = {".dtc", ".idx"};
constexpr const char* kRenameSteps[] = {"data", "index"};

std::string name_of(const char* base, const char* extension) { return std::string(base) + extension; }

std::string marker_of(const char* work) { return name_of(work, ".ok"); }

// A failed step: what failed, with the system's words for a system error.
ReplaceResult failed(bool in_place, const std::string& what, int system_error) {
  ReplaceResult r;
  r.error = kErrorCopy;
  r.in_place = in_place;
  r.failure = what;
  if (system_error < 0) r.failure += std::string(": ") + std::strerror(-system_error);
  return r;
}

// A step of the commit failed: whether the new table is in place is what
// the disk says, the marker (a marker made whose close or directory sync
// failed stands all the same, and the next opener rolls forward).
ReplaceResult commit_failed(const char* work, const std::string& what, int system_error) {
  return failed(table_replace_marked(work), what, system_error);
}

// Renames source over target; the target keeps the spelling of an existing
// file of the same name in another letter case.  Only after the marker.
ReplaceResult rename_over(const std::string& source, const std::string& target) {
  char resolved[256];
  if (int r = file_resolve_name(target.c_str(), resolved, sizeof resolved); r != 0)
    return failed(true, "resolving the name " + target, r);
  if (int r = file_rename(source.c_str(), resolved); r != 0)
    return failed(true, "renaming " + source + " over " + target, r);
  return ReplaceResult{};
}

// The journal of the working table's own changes (its close writes its
// header through one) goes with the working table: it names files that are
// renamed away or deleted.  Result: 0, or minus errno.
int delete_work_journal(const char* work) {
  const int d = file_delete(table_change_journal(work).c_str());
  return d == kFileNotFound ? 0 : d;
}

// The working index, held by this program from before its rename until the
// marker is gone: a program that waited for the old index finds, under the
// name, a file that is held too, instead of a new index nobody holds while
// the replacement is still under way.  Bytes 0 and 1, which an exclusive
// opener and a shared one wait for.  Closed (and so let go) when it goes.
class IncomingIndex {
 public:
  explicit IncomingIndex(const std::string& name) {
    if (!file_exists(name.c_str())) return;
    file_ = file_open(name.c_str(), FileAccess::kReadWrite);
    if (file_ < 0) {
      failure_ = file_;
      return;
    }
    for (const std::int64_t offset : {kIdxLockByteExclusive, kIdxLockByteHeader}) {
      // Nobody else opens a working file: a lock held there is another
      // program's replacement at work, which this one must not finish.
      if (byte_lock_try(file_, offset) == kByteLockHeld) held_ = true;
    }
  }
  ~IncomingIndex() {
    if (file_ >= 0) file_close(file_);
  }
  IncomingIndex(const IncomingIndex&) = delete;
  IncomingIndex& operator=(const IncomingIndex&) = delete;

  int failure() const { return failure_; }
  bool held_by_another() const { return held_; }

 private:
  FileHandle file_ = -1;
  int failure_ = 0;
  bool held_ = false;
};

// The renames of a marked working table, and the marker last.  Every
// failure here leaves the new table in place: the marker, or the renames
// done when it is gone.
ReplaceResult finish(const char* work, const char* table) {
  const std::string incoming_name = name_of(work, ".idx");
  const IncomingIndex incoming(incoming_name);
  if (incoming.failure() != 0) return failed(true, "opening " + incoming_name + " to hold it", incoming.failure());
  if (incoming.held_by_another())
    return failed(true, incoming_name + " is held by another program putting it in place", 0);
  for (int i = 0; i < 2; ++i) {
    const std::string source = name_of(work, kExtensions[i]);
    if (file_exists(source.c_str()))
      if (ReplaceResult r = rename_over(source, name_of(table, kExtensions[i])); !r.ok()) return r;
    table_replace_step(kRenameSteps[i]);
  }
  if (int r = directory_sync("."); r != 0) return failed(true, "syncing the directory after the renames", r);
  const std::string marker = marker_of(work);
  if (int r = file_delete(marker.c_str()); r != 0 && r != kFileNotFound)
    return failed(true, "deleting " + marker, r);
  if (int r = delete_work_journal(work); r != 0)
    return failed(true, "deleting " + table_change_journal(work), r);
  if (int r = directory_sync("."); r != 0)
    return failed(true, "syncing the directory after deleting " + marker, r);
  table_replace_step("done");
  ReplaceResult done;
  done.in_place = true;
  return done;
}

}  // namespace

void table_replace_step(const char* step) {
  static const char* const wanted = std::getenv("DIC_TEST_KILL_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) std::raise(SIGKILL);
}

bool table_replace_own(const char* work, OwnWorkingFiles* own) {
  table_replace_forget_own(own);
  own->data = file_open(name_of(work, ".dtc").c_str(), FileAccess::kRead);
  own->index = file_open(name_of(work, ".idx").c_str(), FileAccess::kRead);
  return own->data >= 0 && own->index >= 0;
}

bool table_replace_still_own(const char* work, const OwnWorkingFiles& own) {
  return own.data >= 0 && own.index >= 0 && file_still_named(own.data, name_of(work, ".dtc").c_str()) &&
         file_still_named(own.index, name_of(work, ".idx").c_str());
}

void table_replace_delete_own(const char* work, OwnWorkingFiles* own) {
  bool deleted = false;
  for (auto [file, extension] : {std::pair{own->data, ".dtc"}, std::pair{own->index, ".idx"}}) {
    const std::string name = name_of(work, extension);
    if (file >= 0 && file_still_named(file, name.c_str())) deleted = file_delete(name.c_str()) == 0 || deleted;
  }
  // The working table's journal is this program's too while a file of its
  // own was still under its name (nobody made working files since), and
  // names files that are gone now.
  if (deleted) (void)delete_work_journal(work);
  table_replace_forget_own(own);
}

void table_replace_forget_own(OwnWorkingFiles* own) {
  if (own->data >= 0) file_close(own->data);
  if (own->index >= 0) file_close(own->index);
  own->data = own->index = -1;
}

// A marker or working file that is a symbolic link was planted by someone
// else: no replacement made it, and nothing is renamed through it.
bool table_replace_marked(const char* work) {
  const std::string marker = marker_of(work);
  return file_exists(marker.c_str()) && !file_is_link(marker.c_str()) &&
         !file_is_link(name_of(work, ".dtc").c_str()) && !file_is_link(name_of(work, ".idx").c_str());
}

ReplaceResult table_replace_clear_leftovers(const char* work) {
  ReplaceResult r;
  if (table_replace_marked(work)) {
    r.in_place = true;
    return r;
  }
  for (const char* extension : kExtensions) {
    const std::string name = name_of(work, extension);
    if (int d = file_delete(name.c_str()); d != 0 && d != kFileNotFound)
      return failed(false, "deleting the leftover " + name, d);
  }
  if (int d = delete_work_journal(work); d != 0) return failed(false, "deleting the leftover " + table_change_journal(work), d);
  // A planted marker link goes too.
  if (const std::string marker = marker_of(work); file_is_link(marker.c_str()))
    if (int d = file_delete(marker.c_str()); d != 0 && d != kFileNotFound)
      return failed(false, "deleting the leftover " + marker, d);
  return r;
}

ReplaceResult table_replace_commit(const char* work, const char* table) {
  table_replace_step("built");
  for (const char* extension : kExtensions) {
    const std::string name = name_of(work, extension);
    // The new file takes the old one's mode and group: a team's dictionary
    // stays the team's.  A group this user may not give is no reason to
    // stop; the directory's rule gave the new file its own.
    char old_file[4096];
    const std::string table_file = name_of(table, extension);
    if (file_resolve_name(table_file.c_str(), old_file, sizeof old_file) == 0 && file_exists(old_file))
      (void)file_copy_mode_and_group(old_file, name.c_str());
    if (int r = file_sync(name.c_str()); r != 0) return failed(false, "syncing " + name, r);
  }
  // The table's journal, emptied by the last change without a sync, must
  // not come back after a crash over the files renamed in below.
  const std::string journal = table_change_journal(table);
  if (int r = change_journal_settle(journal.c_str()); r != 0) return failed(false, "syncing " + journal, r);
  const std::string marker = marker_of(work);
  // Made new: a file or link planted under the marker's name is deleted,
  // never written through.
  if (int r = file_delete(marker.c_str()); r != 0 && r != kFileNotFound)
    return commit_failed(work, "deleting an old " + marker, r);
  const FileHandle file = file_create_new(marker.c_str());
  if (file < 0) return commit_failed(work, "creating " + marker, file);
  if (int r = file_close(file); r != 0) return commit_failed(work, "writing " + marker, r);
  if (int r = directory_sync("."); r != 0)
    return commit_failed(work, "syncing the directory after creating " + marker, r);
  table_replace_step("marked");
  return finish(work, table);
}

ReplaceResult table_replace_roll_forward(const char* work, const char* table) {
  if (!table_replace_marked(work)) return ReplaceResult{};
  return finish(work, table);
}

std::string table_replace_current_file(const char* work, const char* table, const char* extension) {
  const std::string working = name_of(work, extension);
  if (table_replace_marked(work) && file_exists(working.c_str())) return working;
  return name_of(table, extension);
}

ReplaceCurrentFiles table_replace_current_files(const char* work, const char* table) {
  ReplaceCurrentFiles files{name_of(table, ".dtc"), name_of(table, ".idx")};
  if (!table_replace_marked(work)) return files;
  for (auto [extension, file] : {std::pair{".dtc", &files.data}, std::pair{".idx", &files.index}}) {
    const std::string working = name_of(work, extension);
    if (file_exists(working.c_str())) *file = working;
  }
  return files;
}
