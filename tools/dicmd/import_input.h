// The file of an import read as a stream: blocks of whole lines, each of a
// bounded size, so that what is held does not grow with the file.  A
// byte-order mark at the start is left out; a line longer than a limit
// ends the reading with an error naming its number, as soon as it is seen,
// so that an endless line (/dev/zero) never fills the memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class ImportInput {
 public:
  // The most bytes and lines of a block (a longer line is a block alone).
  static constexpr size_t kBlockBytes = 1 << 20;
  static constexpr size_t kBlockLines = 1 << 15;
  // The longest line an input may have; a longer one refuses the input.
  static constexpr size_t kLongestLine = 1 << 16;

  // path "-" is standard input; shown names the input in messages.
  ImportInput(const std::string& path, const std::string& shown);
  ~ImportInput();
  ImportInput(const ImportInput&) = delete;
  ImportInput& operator=(const ImportInput&) = delete;

  // The next block of whole lines (a last line may lack its line end) into
  // *block, the number of its first line in *first_line: true while there
  // is one.  False at the end, or on an error (error() not empty; too_long()
  // for an over-long line, a fault of the text rather than of the file).
  bool next(std::string* block, size_t* first_line);
  const std::string& error() const { return error_; }
  bool too_long() const { return too_long_; }
  // The lines handed out so far.
  size_t lines() const { return next_line_ - 1; }

 private:
  bool fill();

  std::FILE* in_ = nullptr;
  std::string path_, shown_;
  std::string pending_;    // bytes read and not handed out, from a line start
  size_t next_line_ = 1;   // the number of pending_'s first line
  bool at_start_ = true;   // nothing read yet: a byte-order mark may come
  bool at_end_ = false;
  bool too_long_ = false;
  std::string error_;
};
