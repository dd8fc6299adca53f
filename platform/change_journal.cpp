// The open change: the files taken into it held, its commit and its end.
#include "platform/change_journal.h"

#include <cstring>

#include "platform/file.h"
#include "platform/held_file.h"
#include "platform/journal_writer.h"

namespace {

struct OpenChange {
  bool open = false;
  std::string journal;
  std::vector<FileHandle> files;
};

OpenChange g_change;

// Null when the handle's object is not a HeldFile; both callers test for that before they use it.
HeldFile* held(FileHandle file) { return dynamic_cast<HeldFile*>(&file_object(file)); }

// Each held file back to the file it wraps; the held pages go.
void release_files(const OpenChange& change) {
  for (const FileHandle file : change.files)
    if (held(file) != nullptr) {
      // Taking the wrapper out makes this block its owner: release() hands the inner file back to
      // the handle, and the wrapper dies with its pages at the closing brace.
      std::unique_ptr<File> wrapper = file_swap_object(file, nullptr);
      file_swap_object(file, static_cast<HeldFile&>(*wrapper).release());
    }
}

}  // namespace

void change_begin(const char* journal, const std::vector<JournalFile>& files) {
  // A change still open is dropped here, with the bytes it held.
  change_abandon();
  g_change.open = true;
  g_change.journal = journal;
  for (const JournalFile& j : files) {
    std::unique_ptr<File> file = file_swap_object(j.file, nullptr);
    if (file == nullptr) continue;  // not open
    file_swap_object(j.file, std::make_unique<HeldFile>(std::move(file), j.name));
    g_change.files.push_back(j.file);
  }
}

bool change_is_open() { return g_change.open; }

void change_abandon() {
  release_files(g_change);
  g_change = OpenChange{};
}

ChangeOutcome change_commit() {
  OpenChange change = std::move(g_change);
  // Moving a bool only copies it, so without this reset change_is_open would go on answering true.
  g_change = OpenChange{};
  if (!change.open) return {};
  std::vector<HeldFile*> files;
  bool changed = false;
  ChangeOutcome outcome;
  for (const FileHandle file : change.files) {
    HeldFile* f = held(file);
    // Closed while its change was open: what it held is gone.
    if (f == nullptr) {
      outcome = ChangeOutcome{-EBADF, "a file of the change closed before its commit"};
      break;
    }
    files.push_back(f);
    changed = changed || f->changed();
  }
  // When no file changed, no journal is written and the outcome stays ok.
  if (outcome.ok() && changed) outcome = journal_commit(change.journal, files);
  // Runs on success and failure alike, and only after journal_commit, because the pointers in
  // files refer to the wrappers destroyed here.
  release_files(change);
  return outcome;
}

std::string change_error_text(int error) {
  // Errors arrive as minus errno, so -ENOSPC selects ENOSPC. The two kChange constants are
  // negative already and are negated in their labels: kChangeForeignName, -EXDEV, is matched as
  // EXDEV.
  switch (-error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EIO: return "an I/O error";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the file system is read-only";
    case -kChangeForeignName: return "a journal names its files in its own directory only";
    case -kChangeOtherFormat: return "the journal is of another build's format; remove it once the files are known whole";
    default: return file_error_text(error);
  }
}
