// Directory search over opendir/readdir with lstat-based DOS attributes.
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// Lists the entries of one directory that fit a pattern and an attribute mask, one per call. A
// search is split into directory and pattern by dir_find_first, which then hands over to
// dir_find_next; that loop takes names from readdir, drops those that do not match, classifies the
// rest from the disk and filters them by the mask. The open stream in DirSearch is the state
// shared between calls, and a null stream means the search has ended.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool glob_match(const char* p, const char* n) {
  for (; *p != '\0'; ++p, ++n) {
    if (*p == '*') {
      while (*p == '*') ++p;
      // A trailing star takes whatever is left, even nothing, so "ab*" matches "ab".
      if (*p == '\0') return true;
      // Tries the rest of the pattern at each later position of the name: for "*b" and "abb" it
      // fails at "abb" and "bb", then matches at the last "b".
      for (; *n != '\0'; ++n)
        if (glob_match(p, n)) return true;
      return false;
    }
    if (*n == '\0') return false;
    if (*p != '?' && lower(*p) != lower(*n)) return false;
  }
  return *n == '\0';
}

// The attribute byte of one entry, or -1 for an entry a search never returns.
int attribute_of(const std::string& path, const char* name) {
  struct stat st;
  // An entry deleted since readdir returned its name fails here and is skipped like a device.
  if (::lstat(path.c_str(), &st) != 0) return -1;
  int attribute;
  if (S_ISDIR(st.st_mode)) {
    attribute = kDirAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attribute = kDirAttrArchive;
  } else if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) return -1;
    if (S_ISREG(target.st_mode))
      attribute = kDirAttrArchive;
    else if (S_ISDIR(target.st_mode))
      attribute = kDirAttrDirectory | kDirAttrArchive;
    else
      return -1;
  } else {
    return -1;
  }
  // The names "." and ".." come out as 12h, so a search sees them only when it asks for both
  // directories and hidden entries.
  if (name[0] == '.') attribute |= kDirAttrHidden;
  return attribute;
}

bool wanted(int attribute, std::uint8_t asked) {
  if (attribute < 0) return false;
  if ((attribute & kDirAttrHidden) && !(asked & kDirAttrHidden)) return false;
  if ((attribute & kDirAttrDirectory) && !(asked & kDirAttrDirectory)) return false;
  return true;
}

}  // namespace

bool dir_name_matches(const char* pattern, const char* name) {
  // Without this case glob_match would insist on a dot, and "*.*" would miss a name like "README".
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return glob_match(pattern, name);
}

bool dir_find_first(const char* path, std::uint8_t attributes, DirSearch* search, DirEntry* entry) {
  // Closes the stream of an earlier search, so a DirSearch can be reused; its stream must
  // therefore be null or open on entry.
  dir_search_end(search);
  std::string full(path);
  for (char& c : full)
    if (c == '\\') c = '/';
  std::size_t slash = full.rfind('/');
  if (slash == std::string::npos) {
    search->directory.clear();
    search->pattern = full;
  } else {
    search->directory = full.substr(0, slash + 1);
    search->pattern = full.substr(slash + 1);
  }
  search->attributes = attributes;
  DIR* d = ::opendir(search->directory.empty() ? "." : search->directory.c_str());
  if (d == nullptr) return false;
  search->stream = d;
  return dir_find_next(search, entry);
}

bool dir_find_next(DirSearch* search, DirEntry* entry) {
  DIR* d = static_cast<DIR*>(search->stream);
  if (d == nullptr) return false;
  while (struct dirent* e = ::readdir(d)) {
    if (!dir_name_matches(search->pattern.c_str(), e->d_name)) continue;
    int attribute = attribute_of(search->directory + e->d_name, e->d_name);
    if (!wanted(attribute, search->attributes)) continue;
    entry->name = e->d_name;
    entry->attribute = static_cast<std::uint8_t>(attribute);
    return true;
  }
  dir_search_end(search);
  return false;
}

void dir_search_end(DirSearch* search) {
  if (search->stream != nullptr) {
    ::closedir(static_cast<DIR*>(search->stream));
    search->stream = nullptr;
  }
}
