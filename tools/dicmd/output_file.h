// Files written whole or not at all, one or several together: each text
// goes to a temporary file of its own, made new (O_EXCL, through mkstemp)
// in the target's directory so that no file or link planted there is ever
// written through, and synced.  Only once every one is complete are they
// renamed over their targets; when a rename fails, the targets already
// replaced get their old files back, so that a set of files (the two
// databases of a dictd export, the four files of a StarDict dictionary) is
// in place together or not at all.
#pragma once

#include <string>
#include <vector>

class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // Deletes the temporary files of a set that was not put in place.
  ~OutputSet() { discard(); }
  void discard();

  // Writes bytes to a new temporary file for path; false with a message.
  // Its name, for a program to work on before it goes in place, is
  // temporary_of(path).
  bool write(const std::string& path, const std::string& bytes, std::string* error);

  // The temporary file of a path written, or "".
  std::string temporary_of(const std::string& path) const;

  // Takes a file a program made from the temporary one of path (dictzip's
  // .dz beside it) as the new file of new_path instead.
  void replace_temporary(const std::string& path, const std::string& new_path, const std::string& made);

  // A file to delete once the set is in place (an older form of one of
  // its files).
  void remove_after(const std::string& path);

  // Renames every temporary file over its target, or (false with a
  // message) leaves every target as it was.
  bool put_in_place(std::string* error);

 private:
  struct Entry {
    std::string path, temporary;
  };
  std::vector<Entry> entries_;
  std::vector<std::string> removals_;
};

// Writes bytes to path whole or not at all (a set of one file); false with
// a message in *error.
bool write_whole_file(const std::string& path, const std::string& bytes, std::string* error);

// Makes the directory (and its parents) when missing; false with a message.
bool make_directory(const std::string& path, std::string* error);
