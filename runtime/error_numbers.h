// The error numbers with which the programs end through error_exit, each
// also the exit code, named after the condition that raises it.
#pragma once

inline constexpr int kErrorStackFull = 5;         // return-point stack full
inline constexpr int kErrorStackEmpty = 6;        // return-point stack empty
inline constexpr int kErrorPrinterPosition = 11;  // printer line or column outside the page
inline constexpr int kErrorCannotOpen = 14;       // data or index file cannot be opened
inline constexpr int kErrorCannotCreate = 15;     // index or data file cannot be created
inline constexpr int kErrorDuplicateKey = 18;     // key already in a unique index
inline constexpr int kErrorNeverOpened = 19;      // table used before it was opened
inline constexpr int kErrorNoCurrent = 20;        // no current record
inline constexpr int kErrorDeleted = 21;          // record read or deleted is marked deleted
inline constexpr int kErrorBadDelete = 22;        // delete out of range, or key not removable
inline constexpr int kErrorRead = 30;             // data file read failed (or holds damage)
inline constexpr int kErrorWrite = 31;            // data file write or key insertion failed
inline constexpr int kErrorCopy = 32;             // file copy (or the renames of a replacement) failed
inline constexpr int kErrorSlotNumber = 33;       // screen slot outside 1..10, or empty on restore
inline constexpr int kErrorSlotMemory = 34;       // no memory to save the screen into a slot
inline constexpr int kErrorResumeFile = 39;       // resume file cannot be opened, closed or deleted
inline constexpr int kErrorPanelFile = 46;        // panel file opened twice, not found, or not open
inline constexpr int kErrorNoMemory = 101;        // no memory for the record buffer
inline constexpr int kErrorSeek = 102;            // seek failed, or a key missing from its index
inline constexpr int kErrorLock = 103;            // locking a data file failed
inline constexpr int kErrorUnlock = 104;          // unlocking a data file failed
