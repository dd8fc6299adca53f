// The marker, the renames and the syncs of a table replacement.
#include "tables/table_replace.h"

#include <cstring>

#include "platform/file_sync.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"

namespace {

std::string name_of(const char* base, const char* extension) { return std::string(base) + extension; }

std::string marker_of(const char* work) { return name_of(work, ".ok"); }

int failed(std::string* failure, const std::string& what, int system_error) {
  if (failure != nullptr) {
    *failure = what;
    if (system_error < 0) *failure += std::string(": ") + std::strerror(-system_error);
  }
  return kErrorCopy;
}

void reached(ReplaceStep step, const char* name) {
  if (step != nullptr) step(name);
}

// Renames source over target; the target keeps the spelling of an existing
// file of the same name in another letter case.
int rename_over(const std::string& source, const std::string& target, std::string* failure) {
  char resolved[256];
  if (file_resolve_name(target.c_str(), resolved, sizeof resolved) != 0)
    return failed(failure, "the name " + target + " is too long", 0);
  if (int r = file_rename(source.c_str(), resolved); r != 0)
    return failed(failure, "renaming " + source + " over " + target, r);
  return 0;
}

int sync_directory(std::string* failure) {
  if (int r = directory_sync("."); r != 0) return failed(failure, "syncing the directory", r);
  return 0;
}

// The renames of a marked working table, and the marker last.
int finish(const char* work, const char* table, ReplaceStep step, std::string* failure) {
  for (const char* extension : {".dtc", ".idx"}) {
    const std::string source = name_of(work, extension);
    if (file_exists(source.c_str()))
      if (int r = rename_over(source, name_of(table, extension), failure); r != 0) return r;
    reached(step, std::strcmp(extension, ".dtc") == 0 ? "data" : "index");
  }
  if (int r = sync_directory(failure); r != 0) return r;
  const std::string marker = marker_of(work);
  if (int r = file_delete(marker.c_str()); r != 0 && r != kFileNotFound)
    return failed(failure, "deleting " + marker, r);
  if (int r = sync_directory(failure); r != 0) return r;
  reached(step, "done");
  return 0;
}

}  // namespace

bool table_replace_marked(const char* work) { return file_exists(marker_of(work).c_str()); }

int table_replace_clear_leftovers(const char* work, std::string* failure) {
  for (const char* extension : {".dtc", ".idx"}) {
    const std::string name = name_of(work, extension);
    if (int r = file_delete(name.c_str()); r != 0 && r != kFileNotFound)
      return failed(failure, "deleting the leftover " + name, r);
  }
  return 0;
}

int table_replace_commit(const char* work, const char* table, ReplaceStep step, std::string* failure) {
  for (const char* extension : {".dtc", ".idx"}) {
    const std::string name = name_of(work, extension);
    if (int r = file_sync(name.c_str()); r != 0) return failed(failure, "syncing " + name, r);
  }
  const std::string marker = marker_of(work);
  const FileHandle file = file_create(marker.c_str());
  if (file < 0) return failed(failure, "creating " + marker, file);
  if (int r = file_close(file); r != 0) return failed(failure, "writing " + marker, r);
  if (int r = sync_directory(failure); r != 0) return r;
  reached(step, "marked");
  return finish(work, table, step, failure);
}

int table_replace_roll_forward(const char* work, const char* table, ReplaceStep step, std::string* failure) {
  if (!table_replace_marked(work)) return 0;
  return finish(work, table, step, failure);
}

std::string table_replace_current_file(const char* work, const char* table, const char* extension) {
  const std::string working = name_of(work, extension);
  if (table_replace_marked(work) && file_exists(working.c_str())) return working;
  return name_of(table, extension);
}
