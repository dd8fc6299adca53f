// Directory search, the DOS "find first / find next" on Linux: the entries of
// one directory whose names match a DOS pattern ("*.*" matches every name),
// each with a DOS attribute byte made from what the entry is:
//   - a real directory (lstat: not a symbolic link) is a plain directory, 10h;
//   - a regular file is a normal file with the archive bit, 20h;
//   - a symbolic link to a regular file counts as that file, 20h; a symbolic
//     link to a directory is a directory that is not plain, 30h, so that a
//     walk of plain directories never follows it;
//   - a name beginning with "." is hidden (02h added);
//   - anything else (devices, sockets, pipes, dangling links) is a system
//     entry and never returned.
// As in DOS, normal files always match; directories only when the search
// asks for kDirAttrDirectory, hidden entries only with kDirAttrHidden.
// Entries come in the order the directory gives them.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint8_t kDirAttrReadOnly = 0x01;
inline constexpr std::uint8_t kDirAttrHidden = 0x02;
inline constexpr std::uint8_t kDirAttrSystem = 0x04;
inline constexpr std::uint8_t kDirAttrDirectory = 0x10;
inline constexpr std::uint8_t kDirAttrArchive = 0x20;

struct DirEntry {
  std::string name;         // the entry's name as stored
  std::uint8_t attribute;   // DOS attribute byte, see above
};

// One search in progress; owned by the caller, released by dir_search_end.
struct DirSearch {
  void* stream = nullptr;   // the open directory, nullptr when none
  std::string directory;    // the directory searched, ending in "/"
  std::string pattern;      // the name pattern
  std::uint8_t attributes = 0;
};

// Starts a search for path = directory + pattern (a "\" counts as "/"; an
// empty directory part is the working directory). Fills entry with the first
// match. Result: true when an entry was found; false when none matches or the
// directory cannot be read (the search is then already ended).
bool dir_find_first(const char* path, std::uint8_t attributes, DirSearch* search, DirEntry* entry);

// The next match of the search. Result: false when the entries are exhausted
// (the search is then ended).
bool dir_find_next(DirSearch* search, DirEntry* entry);

// Ends a search early; harmless on an ended search.
void dir_search_end(DirSearch* search);

// DOS name match ignoring ASCII case: "*" any run, "?" any one character;
// "*.*" matches every name, with or without a dot.
bool dir_name_matches(const char* pattern, const char* name);
