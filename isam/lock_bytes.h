// The bytes of an index file that programs sharing it lock, one byte each
// (lock_byte_wait and the other byte-lock calls of isam/isam.h). The engine
// takes them; a program that only needs to know whether others have the
// file open tests them.
//
//   byte 0          held by an exclusive opener from its open to its close
//   byte 1          the header lock: held by a shared opener around each
//                   operation (or across several, idx_hold)
//   bytes 512..639  lock slots: byte 512 + s held by the shared opener in
//                   slot s for as long as it has the file open; its record
//                   locks carry s (the record-lock table, index 17)
//
// No byte of the file's contents is read or written under these offsets:
// the locks name positions, not data.
#pragma once

#include <cstdint>

inline constexpr std::int16_t kIdxLockByteExclusive = 0;
inline constexpr std::int16_t kIdxLockByteHeader = 1;
inline constexpr std::int16_t kIdxLockByteFirstSlot = 512;
inline constexpr int kIdxLockSlots = 128;

// The byte of lock slot s (0 <= s < kIdxLockSlots).
constexpr std::int16_t idx_lock_byte_of_slot(int s) { return static_cast<std::int16_t>(kIdxLockByteFirstSlot + s); }

static_assert(idx_lock_byte_of_slot(kIdxLockSlots - 1) == 639);
