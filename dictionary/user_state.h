// The files that belong to the user, not to the dictionary: the history of
// look-ups and the list of saved words.  They live in the user's state
// directory, $XDG_STATE_HOME/dic (~/.local/state/dic), made 0700 when it is
// missing, never in a dictionary directory that a team shares.
//
// Each file is a text of whole lines (UTF-8, fields split by tabs).  Two
// programs of one user may write at once: every change of a file is made
// under the lock of byte 0 of the file "lock" beside it, which is never
// renamed over or deleted, so that whoever holds it owns the files:
//   - an append writes its line with one write at the end of the file;
//   - a rewrite (a removal, or the oldest lines dropped) writes the new text
//     into a new file and renames it over the old one.
// Reading needs no lock: a reader sees the old text or the new one whole.
// A link, or anything but a regular file, in the place of one of these
// files is refused and named; nothing is read or written through it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The user's state directory of the dictionary ("" when neither
// XDG_STATE_HOME nor HOME is set).
std::string user_state_directory();

// A file of the state directory, named without a directory ("history").
class UserStateFile {
 public:
  explicit UserStateFile(std::string name) : name_(std::move(name)) {}

  // The file's path, for messages.
  std::string path() const;

  // Appends one line (a '\n' is added); when the file then holds more than
  // max_bytes, its oldest lines are dropped until it holds at most three
  // quarters of that.  False with a one-line message in *error.
  bool append(const std::string& line, std::size_t max_bytes, std::string* error) const;

  // The file's lines, oldest first (none when it is missing).  False with a
  // message when it cannot be read, or is no regular file.
  bool read(std::vector<std::string>* lines, std::string* error) const;

  // Keeps only the lines for which keep is true, as one rewrite under the
  // lock; *removed counts the others.  False with a message.
  template <typename Keep>
  bool filter(Keep keep, std::size_t* removed, std::string* error) const {
    return rewrite(
        [&](std::vector<std::string>& lines) {
          std::vector<std::string> kept;
          for (std::string& l : lines)
            if (keep(l)) kept.push_back(std::move(l));
          *removed = lines.size() - kept.size();
          lines = std::move(kept);
        },
        error);
  }

 private:
  template <typename Edit>
  bool rewrite(Edit edit, std::string* error) const;
  bool rewrite_lines(void (*edit)(void*, std::vector<std::string>&), void* context, std::string* error) const;

  std::string name_;
};

template <typename Edit>
bool UserStateFile::rewrite(Edit edit, std::string* error) const {
  return rewrite_lines([](void* c, std::vector<std::string>& lines) { (*static_cast<Edit*>(c))(lines); }, &edit,
                       error);
}

// A field of a state file's line: tabs, line ends and other control
// characters become blanks, so that a line holds exactly its fields.
std::string user_state_field(const std::string& text);

// The fields of a line split at its tabs.
std::vector<std::string> user_state_fields(const std::string& line);
