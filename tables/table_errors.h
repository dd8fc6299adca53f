// Error numbers with which the table layer ends the program (error_exit);
// each is also the program's exit code.
#pragma once

inline constexpr int kErrorCannotOpen = 14;      // data or index file cannot be opened
inline constexpr int kErrorCannotCreate = 15;    // index or data file cannot be created
inline constexpr int kErrorDuplicateKey = 18;    // key already in a unique index
inline constexpr int kErrorNeverOpened = 19;     // table used before it was opened
inline constexpr int kErrorNoCurrent = 20;       // no current record
inline constexpr int kErrorDeleted = 21;         // record read or deleted is marked deleted
inline constexpr int kErrorBadDelete = 22;       // delete out of range, or key not removable
inline constexpr int kErrorRead = 30;            // data file read failed (or holds damage)
inline constexpr int kErrorWrite = 31;           // data file write or key insertion failed
inline constexpr int kErrorCopy = 32;            // file copy failed
inline constexpr int kErrorNoMemory = 101;       // no memory for the record buffer
inline constexpr int kErrorSeek = 102;           // seek failed, or a key missing from its index
inline constexpr int kErrorLock = 103;           // locking a data file failed
inline constexpr int kErrorUnlock = 104;         // unlocking a data file failed
