// Reading the dictionary without a lock, alongside a dictionary program that
// may hold it open and write to it.
//
// The reader never writes: both files are opened read-only (the index
// through idx_open_read_only), so it can neither wait for the program that
// holds them open nor change them.  What it reads it checks:
//   - it starts only once both files have been quiet (unmodified) for a
//     short while, so that it never begins in the middle of a burst of node
//     writes (a split writes its nodes one after the other);
//   - the reading itself checks what it meets (the engine refuses a node it
//     cannot trust; every entry found must name a live record whose value is
//     its key);
//   - afterwards, both files must be as they were at the start (same size,
//     same modification and change times) and still be the files the
//     dictionary's names stand for (a compaction or an import renames new
//     files into place).
// A read that fails any of these is thrown away and done again, on fresh
// nodes; after a few such reads the reader takes the lock that every
// change holds for its writes (byte 0 of the data file, when this user may
// write it) and reads under it, as a dictionary program does its look-ups;
// only a dictionary that keeps changing for about a second without that
// lock to be had makes the reader give up with "busy".  Damage met on files that stayed unchanged and
// quiet is damage, not a write in progress.
//
// A replacement that was interrupted (the marker of tables/table_replace.h
// is there) is read as it will be once finished: the working file where it
// is still there, without finishing anything.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "isam/isam.h"
#include "tools/dicmd/entry_record.h"

class DictionaryView {
 public:
  DictionaryView(IndexHandle* index, DataFile data, std::string data_path, const EntryLayout* layout,
                 DataShape data_shape, std::string index_path, std::int16_t index_open_result)
      : index_(index), data_(data), data_path_(std::move(data_path)), layout_(layout), shape_(data_shape),
        index_path_(std::move(index_path)), index_open_result_(index_open_result) {}

  // The open index; null (only for a read that allows damage) when the
  // engine could not open it, with its result in index_open_result.
  IndexHandle* index() const { return index_; }
  std::int16_t index_open_result() const { return index_open_result_; }
  // The index file read, for the engine's checker.
  const std::string& index_path() const { return index_path_; }
  // Whether a partial slot follows the whole slots of the data file.
  bool partial_slot() const { return shape_.partial_slot; }
  const EntryLayout& layout() const { return *layout_; }
  // Records of the data file (its whole slots, the header slot not counted).
  std::int32_t record_count() const { return shape_.records; }
  // Record n; a read that fails ends the program (exit code 5).
  EntryRecord record(std::int32_t n) const;
  // Reads the whole data file at once, for a read that visits every record
  // (one read of the file in place of one a record); record() and
  // free_head() then answer from memory.
  void read_all_records() const;
  std::int32_t free_head() const;

  // The record an index entry names, when it is live and its value is the
  // key; otherwise false, with what is wrong in *problem.
  bool confirm(const char* key, std::int32_t record, std::string* value, std::string* problem) const;

 private:
  [[noreturn]] void read_failed(int error) const;

  IndexHandle* index_;
  DataFile data_;
  std::string data_path_;
  const EntryLayout* layout_;
  DataShape shape_;
  std::string index_path_;
  std::int16_t index_open_result_;
  mutable DataContents contents_;  // after read_all_records
  mutable bool whole_ = false;
  // The last slots read one by one, for a look-up that meets the same
  // records again (each tier of a look-up confirms what it finds): a slot
  // is read once an attempt, which checks the files unchanged afterwards.
  struct ReadSlot {
    std::int32_t n = -1;
    std::vector<Byte> bytes;
  };
  mutable std::vector<ReadSlot> recent_;
  mutable std::size_t next_recent_ = 0;
};

// What one attempt of a read found.
struct ReadAttempt {
  bool sound = true;      // false: something did not agree
  std::string problem;    // what, when not sound
};

using ReadBody = std::function<ReadAttempt(const DictionaryView&)>;

enum class ReadResult { kRead, kNoDictionary, kBusy, kDamaged, kFailed };

// Runs body on the dictionary of the current directory until one attempt is
// sound on files that did not change meanwhile.  body must start afresh on
// every call (its results of an earlier attempt are void).  *message says
// why when the result is not kRead.  With allow_damage, a body that is not
// sound on quiet, unchanged files is taken as read all the same (check
// reports the damage itself); body is then called even when the engine
// cannot open the index (view.index() null).
// A read first undoes what a writer that died in the middle of a change
// left (tables/table_change.h), and takes the writers' lock when quiet
// moments do not come; with undo_unfinished false it neither writes nor
// locks anything, and reads the files as they are (the dicod module, whose
// server keeps its own timers).
// wait_seconds is how long the reader of a dictionary that is not shared
// waits for the writers' lock when it needs it (the --wait of the reading
// commands; 0: it takes the lock only when it is free): a writer that holds
// it longer makes the read end busy, the message naming the lock and the
// wait.  A reader of a shared directory waits its turn at the lock among
// the writers, a few seconds, or wait_seconds when that is longer.
ReadResult read_dictionary(const ReadBody& body, std::string* message, bool allow_damage = false,
                           bool undo_unfinished = true, long wait_seconds = 0);


// Ends the command with the exit code that a result other than kRead calls
// for (fatal_report.h), message as its line; a damaged dictionary's line
// points to dicmd check.  Returns on kRead.
void fail_unless_read(ReadResult result, const std::string& message);
