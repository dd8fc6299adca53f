// The byte layout of a change's rollback journal and the rules that its
// writer (platform/journal_writer.h, the commit) and its reader
// (platform/journal_reader.h, the roll-back) both keep, over the held pages
// of platform/held_file.h.  All numbers are little-endian.
//
//   offset  size  field
//   0       8     magic "DICJRNL2"; eight zero bytes in an emptied journal
//   8       8     total length of the journal, its final check sum included
//   16      4     F, the number of files
//                 F times:
//           2       n, the length of the file's name
//           n       the name: a plain name of the journal's own directory
//           8       the file's length before the change
//           8       the file's length after the change
//           4     R, the number of records
//                 R times (one run of written units of one page):
//           4       the number of the file (0 .. F-1)
//           8       the offset in the file where the run starts
//           4       o, how many old bytes follow (none past the old length)
//           o       the bytes there before the change
//           4       m, how many bytes the change leaves there (none past the
//                   new length; at most one page)
//           8       the check sum of those m bytes as the change left them
//   total-8 8     the check sum of every byte before it
//
// Invariants (the code refers to them by number):
//   J1  A journal is written and synced whole, and a new journal's
//       directory synced, before the first byte of its change reaches a
//       file: a crash in the middle of the files finds the old bytes.
//   J2  A journal holds a change exactly when it starts with the magic.
//       Emptying clears those first bytes and keeps the length, so that the
//       next change overwrites it in place; a missing journal holds none.
//   J3  A journal is complete when its total length lies within the file
//       and its check sum holds.  An incomplete one was cut short while it
//       was written (J1): its change never reached the files, and it is
//       only emptied.
//   J4  A journal names its files by plain names of its own directory: no
//       directory part, not "." or "..".  A journal that names anything
//       else was not written by a change (another user of a shared
//       directory can put any bytes there); it is refused and reported,
//       and nothing is written for it.  Its files, and the journal itself,
//       are opened only as regular files, never through a link.
//   J5  Undoing a complete journal writes every record's old bytes back,
//       cuts each file to its old length and syncs each file before the
//       journal is emptied.
//   J6  A complete journal whose files all have their new lengths and whose
//       records' bytes all match their new check sums is a change that
//       reached the files (a commit whose emptying a crash lost, or a
//       writer killed after its last page): it is kept, the files synced,
//       and the journal emptied.
//   J7  The commit syncs every file before it empties the journal, and does
//       not sync the emptying: a crash that loses it leaves a journal of
//       J6, which is kept.
//   J8  A record is one run of 512-byte units inside one 4096-byte page,
//       the units the change wrote; the bytes past a file's old end are not
//       old bytes, those past its new end not new ones.
//   J9  One change is open at a time, under the lock that keeps every
//       other writer of its files out; a journal that still holds a change
//       when the next commit starts is refused (EBUSY): its writer died or
//       failed, and its files must not move on before it is undone.
//
// A journal that starts "DICJRNL" with another version byte is of another
// build's layout (the one before this, "DICJRNL1", held no new lengths or
// new check sums): it is refused and reported, never undone or emptied,
// and no change goes on over it (J9).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kJournalMagic[8] = {'D', 'I', 'C', 'J', 'R', 'N', 'L', '2'};
// The bytes that every version's magic starts with; the last one is the
// version.
inline constexpr std::size_t kJournalFamilyBytes = 7;

inline constexpr std::int64_t kJournalPage = 4096;
inline constexpr std::int64_t kJournalUnit = 512;
inline constexpr int kJournalUnitsPerPage = static_cast<int>(kJournalPage / kJournalUnit);

// Offsets of the fixed head.
inline constexpr std::size_t kJournalTotalAt = 8;
inline constexpr std::size_t kJournalFilesAt = 16;
// The bytes of a file's entry besides its name, and of a record besides
// its old bytes.
inline constexpr std::size_t kJournalFileFixedBytes = 2 + 8 + 8;
inline constexpr std::size_t kJournalRecordFixedBytes = 4 + 8 + 4 + 4 + 8;
static_assert(kJournalFilesAt == sizeof kJournalMagic + 8);
static_assert(kJournalUnitsPerPage == 8, "a page's written units are the bits of one byte");

// The check sum of the journal and of a run's new bytes: eight bytes at a
// step, since a change of an import sums megabytes.
std::uint64_t journal_check_sum(const std::uint8_t* bytes, std::size_t size);
