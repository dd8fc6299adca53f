// The indexed file engine: one B+-tree index file per table, holding up to
// 20 indexes of that table in a single tree of 1024-byte nodes (the file
// format is described in isam/format.h). Callers talk to the engine through
// an IndexHandle, one per open file. The engine never ends the program and
// calls nothing above the platform layer.
//
// Errors, one rule for the whole engine: every call that can fail returns
// an int16 result code of the table below (kIdx...), 0 or positive for
// success (a positive code says how a search ended), negative for a
// failure; a call on a handle also leaves it in the handle's status. There
// are no exceptions, no errno and no messages: the caller decides what a
// code means to its user. A failed step of an open, create, close or
// insertion also leaves its own code in write_error. Only the questions
// that cannot fail answer otherwise (idx_cursor_on a yes or no,
// idx_cache_buffers a size), and the checker (isam/index_check.h) returns a
// report of what it found. The engine's internal functions keep the same
// codes.
//
// Files are opened shared ('S': every operation holds the file's header lock,
// byte 1, and cached nodes are written back at the end of each update) or
// exclusive ('E': byte 0 locked from open to close, nodes written through).
//
// Key texts are NUL-terminated byte strings of at most 99 bytes, compared as
// unsigned bytes (a prefix sorts first); within equal key texts entries are
// ordered by their signed 32-bit record number.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace isam {
struct OpenFile;  // the engine's own state of one open file (isam/open_file.h)
}

// ---- Result codes -------------------------------------------------------
inline constexpr std::int16_t kIdxOk = 0;                 // ok, or an exact match
inline constexpr std::int16_t kIdxGreaterRecord = 1;      // key text found, greater record number
inline constexpr std::int16_t kIdxGreaterKey = 2;         // positioned on the next greater key text
inline constexpr std::int16_t kIdxNotFound = -1;          // not found / end / already present / open failed
inline constexpr std::int16_t kIdxBadArgument = -2;
inline constexpr std::int16_t kIdxNotOpen = -3;           // handle not open (or its signature is broken)
inline constexpr std::int16_t kIdxWriteFailed = -4;
inline constexpr std::int16_t kIdxNotIndexFile = -5;      // header signature wrong
inline constexpr std::int16_t kIdxSeekFailed = -7;        // seek failed on read
inline constexpr std::int16_t kIdxShortWrite = -8;        // short or misplaced write
inline constexpr std::int16_t kIdxShortRead = -9;
inline constexpr std::int16_t kIdxPartsOutOfSequence = -12;
inline constexpr std::int16_t kIdxNoCurrent = -16;        // no valid current entry
inline constexpr std::int16_t kIdxFileExists = -29;       // file to create exists
inline constexpr std::int16_t kIdxDamaged = -30;          // damaged tree
inline constexpr std::int16_t kIdxNodesExhausted = -31;   // node numbers exhausted
inline constexpr std::int16_t kIdxHeaderLockFailed = -102;
inline constexpr std::int16_t kIdxLockedByOther = -104;   // record locked by another program
inline constexpr std::int16_t kIdxLockedBySelf = -105;    // record locked by this program
inline constexpr std::int16_t kIdxNotLocked = -106;
inline constexpr std::int16_t kIdxLockRequired = -107;    // not allowed without the record lock

// ---- Limits ---------------------------------------------------------------
inline constexpr int kIdxMaxKeyText = 99;         // key text bytes, without index byte and NUL
inline constexpr int kIdxMaxPayload = 16318;      // payload bytes per key and record number
inline constexpr int kIdxFirstIndex = 1;
inline constexpr int kIdxLastIndex = 20;          // highest index number a caller may use
inline constexpr int kIdxLockIndex = 17;          // the record-lock table
inline constexpr int kIdxCursors = 22;            // per-index arrays, subscript 1..21
inline constexpr int kIdxEntryCopy = 256;
inline constexpr int kIdxKeyTextBuffer = 102;
inline constexpr int kIdxFileName = 256;          // room for the path the file was opened with

// The letters and numbers an index handle keeps its state in.
inline constexpr char kIdxModeShared = 'S';     // mode: several programs, locks and write-back
inline constexpr char kIdxModeExclusive = 'E';  // mode: this program alone
inline constexpr char kIdxStateOpen = 'O';      // state: the handle names an open file
inline constexpr char kIdxStateClosed = 'C';    // state: nothing open
inline constexpr char kIdxLockHeld = 'L';       // header or record lock held by this program
inline constexpr char kIdxLockFree = 'U';       // not held
// When changed nodes and the header reach the file.
inline constexpr std::int16_t kIdxWriteCreating = 0;  // a file being created or kept private: at close
inline constexpr std::int16_t kIdxWriteBack = 1;      // shared: at the end of each update, new nodes first
inline constexpr std::int16_t kIdxWriteThrough = 3;   // exclusive: as each update writes them

// ---- The per-file record --------------------------------------------------
// One per open index file. The caller owns it (the table layer embeds it in
// its table descriptor) and must not copy it while open: its key-text
// pointers point into itself. A handle is usable only while all eight
// signature characters are in place and its state is 'O'; every public
// operation answers kIdxNotOpen otherwise.
struct IndexHandle {
  char signature1;                // 'V'
  char signature2;                // 'A'
  std::int16_t index_number;      // request: index 1..20
  const char* key;                // request: key text; after a read: key text of the entry read
  std::int32_t record_number;     // request; after a search or step: record number under the cursor
  void* data;                     // request: caller's payload buffer
  std::int16_t data_length;       // request: length to store / buffer size; after a read: bytes delivered
  char state;                     // 'O' open, 'C' closed
  std::int16_t payload_total;     // after a read: payload bytes of the entry over all its parts
  std::int16_t status;            // result of the last operation
  std::int16_t write_error;       // code of the last failed spare write, payload insertion, open/create/close step
  char signature3;                // 'L'
  std::int16_t root;              // copies of the file header
  char signature4;                // 'I'
  std::int16_t height;
  std::int16_t next_node;
  std::int32_t reserved_counter;
  std::int16_t extent;
  char signature5;                // 'D'
  FileHandle file;                // the open .idx
  std::int16_t header_dirty;      // 1 when the header copy differs from the file
  char signature6;                // 'A'
  std::int16_t part;              // request/result: part byte (bits 0-6 number, 0x80 last part)
  std::uint8_t entry_copy[kIdxEntryCopy];  // entry under the cursor, without its length byte
  std::int16_t cursor_position[kIdxCursors];  // ordinal in the leaf, -1 before the first
  std::int16_t cursor_node[kIdxCursors];      // leaf of the cursor
  std::int16_t cursor_index[kIdxCursors];     // index byte under the cursor; -1 none yet
  char cursor_between[kIdxCursors];           // 1 after the entry under the cursor was deleted
  char file_name[kIdxFileName];
  std::int16_t write_policy;      // kIdxWriteCreating, kIdxWriteBack or kIdxWriteThrough
  char* key_text[kIdxCursors];    // per index: its key-text buffer below
  std::int32_t cursor_record[kIdxCursors];
  std::uint8_t cursor_part[kIdxCursors];
  std::int32_t change_counter_seen;
  std::int16_t lock_slot;         // 0..127, -1 none
  char record_lock_state[kIdxCursors];  // 'L' this program holds the lock of the current entry, else 'U'
  char mode;                      // 'S' shared, 'E' exclusive
  char header_lock_state;         // 'L' held, 'U' not
  std::uint8_t read_depth;
  std::uint8_t update_depth;
  std::int16_t lock_table_busy;   // 1 while a record-lock operation runs
  char signature7;                // 'T'
  char signature8;                // 'E'
  char key_text_buffers[kIdxCursors][kIdxKeyTextBuffer];
  std::int16_t entry_length;      // engine's own: bytes of the entry copy in use
  std::int16_t update_first_new;  // engine's own: first node number handed out by the running update
  std::int16_t root_pending;      // engine's own: 1 while a new root waits in the cache for the update's end
  isam::OpenFile* open_file;      // engine's own: its node cache record, upper directory and step hint; null when closed
};

// ---- Open, create, close --------------------------------------------------

// Opens an existing index file in mode 'S' or 'E'. Exclusive: waits for byte
// 0. Shared: waits out the busy marker, takes a lock slot (512 + s) and removes
// the record locks left behind by an earlier owner of that slot. Result: 0;
// -1 the file cannot be opened (or locked) or no lock slot is free; -5 not an
// index file; block I/O codes; -30 damaged tree.
std::int16_t idx_open(IndexHandle* h, const char* path, char mode);

// Creates a new, empty index file (4096 bytes: header, empty root leaf, two
// spare nodes) and leaves it open in the requested mode. Result: 0; -29 the
// file exists (it is left untouched); -1 it cannot be created; -4 / -8 write
// failures (the new file is then deleted).
std::int16_t idx_create(IndexHandle* h, const char* path, char mode);

// Releases this program's record locks, writes back the header and the
// cached nodes of the file, releases its byte locks and closes it. Result: 0;
// -3; -102; -4 a write-back failed (the file is closed all the same); -1 the
// close itself failed.
std::int16_t idx_close(IndexHandle* h);

// ---- Holding a shared file across operations -------------------------------
// A shared opener that does several operations in a row (the table layer,
// while it holds its table lock) may keep the header lock over all of them:
// the header is then read once and the cached nodes checked once, not at
// every operation. Nested; in exclusive mode nothing. idx_hold: 0, -3, -102;
// idx_release: 0, -3.
std::int16_t idx_hold(IndexHandle* h);
std::int16_t idx_release(IndexHandle* h);

// ---- Search and sequential access -----------------------------------------
// Every read names an index (1..20) and a payload buffer of `size` bytes
// (null and 0 for none). On success the handle holds the entry read: key (its
// key text), record_number, part, data_length (bytes delivered, at most size)
// and payload_total (the entry's whole payload). On -1 the key is empty and
// the record number 0.

// First entry of the index not below (key, record). 0 exact; 1 same key text,
// greater record number; 2 a greater key text; -1 nothing of the index is >=.
std::int16_t idx_find(IndexHandle* h, int index, const char* key, std::int32_t record, void* data, int size);
// 0 moved; -1 end of the index. On a fresh cursor: the first entry.
std::int16_t idx_next(IndexHandle* h, int index, void* data, int size);
// 0 moved; -1 start of the index.
std::int16_t idx_prev(IndexHandle* h, int index, void* data, int size);
// 0 on the first / last entry; -1 the index is empty.
std::int16_t idx_first(IndexHandle* h, int index, void* data, int size);
std::int16_t idx_last(IndexHandle* h, int index, void* data, int size);
// 0 the entry under the cursor is still there (payload read again); -16 it
// has gone; -1 the cursor is not on an entry of the index.
std::int16_t idx_reread(IndexHandle* h, int index, void* data, int size);
// True when the file is open exclusive and index's cursor stands on the
// entry (key, record) itself, not between entries: idx_next then steps on
// from it as it would after idx_find(h, index, key, record), so a caller
// that walks an index need not search for its place again. No file access;
// a shared opener always gets false, since another program may have changed
// the tree since the cursor was set.
bool idx_cursor_on(const IndexHandle* h, int index, const char* key, std::int32_t record);

// The record numbers of up to `max` entries of the index that follow the
// entry under its cursor in the cursor's leaf, in order, into out; their
// count. Only what is known without any file access: 0 for a shared
// opener, a cursor not on an entry, or a leaf the cache no longer holds
// where the cursor last left it. For a caller that will read those records
// next and can ask for their bytes early; nothing moves.
int idx_peek_records(const IndexHandle* h, int index, std::int32_t* out, int max);

// ---- Insertion --------------------------------------------------------------

// Inserts (key, record) with a payload of 0..16318 bytes. 0; -1 an entry with
// this key text and record number exists; -2 bad index, key of 100 bytes or
// more, bad length; -30, -31, -4, -8, block I/O codes. Afterwards the cursor
// of the index stands on the new entry.
std::int16_t idx_insert(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                        int length);
// As idx_insert, with the same results and the same file, byte for byte,
// for a caller that inserts in rising order of key text and record number
// into an exclusive file (a table built or rebuilt whole): an entry of one
// part that comes right after the one inserted last, in the same leaf, goes
// there without a descent from the root. Any other goes in as idx_insert
// puts it.
std::int16_t idx_insert_ascending(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                                  int length);
// As idx_insert, but -1 when the index holds the key text under any record number.
std::int16_t idx_insert_unique(IndexHandle* h, int index, const char* key, std::int32_t record, const void* data,
                               int length);

// ---- Deletion ---------------------------------------------------------------

// Removes (key, record) with every payload part. 0; -1 no such entry; -104
// (shared) another program holds its record lock; -2, -3, -102, -30, -4.
std::int16_t idx_delete(IndexHandle* h, int index, const char* key, std::int32_t record);
// Removes the entry under the index's cursor; allowed in exclusive mode, on
// index 17, or while this program holds its record lock (else -107). 0; -1
// the cursor is on no entry of the index.
std::int16_t idx_delete_current(IndexHandle* h, int index);

// ---- Byte locks (any file handle) -------------------------------------------
// 0 on success. lock_byte_wait waits while another program holds the byte;
// on a file system without locks it gives up with -1 instead of waiting.
// Without a waiting hook it blocks in the system until the byte is granted;
// with one it tries again every few milliseconds, and once the byte has been
// held for a tenth of a second it calls the hook's `still_waiting` at every
// attempt (about every 80 ms): true waits on, false gives up with -1. A wait
// that called the hook calls `wait_over` once when it ends, either way.
std::int16_t lock_byte_wait(FileHandle file, std::int16_t offset);

// What a program does while lock_byte_wait finds the byte held by another
// program: tell the user and let them leave. Set by the program above the
// engine (the engine itself never talks to the user); both members null, the
// state at start, brings back the plain blocking wait.
struct LockWaitHook {
  bool (*still_waiting)();  // may draw and read keys; false gives up
  void (*wait_over)();      // the wait that called still_waiting has ended (granted or given up)
};
void lock_byte_set_wait_hook(LockWaitHook hook);
// 0 granted; -1 refused.
std::int16_t lock_byte_try(FileHandle file, std::int16_t offset);
// 0 the byte is free; -1 another open file holds it.
std::int16_t lock_byte_test(FileHandle file, std::int16_t offset);
// 0 or -1.
std::int16_t unlock_byte(FileHandle file, std::int16_t offset);

// ---- Record locks (index 17 of the same file) --------------------------------
// In exclusive mode these only answer from the handle's lock state. An
// entry of index 17 itself is never locked: take answers -2 for it, test
// -106 (or -16), release 0.

// -16 the cursor of index k is on no entry; -105 this program holds the
// lock; -106 nobody does (a stale lock of a vanished program is removed);
// -104 another live program holds it.
std::int16_t record_lock_test(IndexHandle* h, int k);
// Releases this program's lock on k's current entry: 0; -104; -16.
std::int16_t record_lock_release(IndexHandle* h, int k);
// Takes the lock of k's current entry: 0 (state 'L'); -104 another live
// program holds it; -16 no current entry; write codes.
std::int16_t record_lock_take(IndexHandle* h, int k);

// ---- Node cache size -----------------------------------------------------------
// The engine keeps the nodes it has read in one cache of 1024-byte buffers
// shared by every open index file; its size changes no byte of any file and
// no result, only how often a node is read from the file again. The size is
// taken once, at the first use of the cache, from the environment variable
// DIC_NODE_CACHE (a number of buffers; outside the range it is brought into
// it, and anything but a number is ignored), unless idx_cache_set_buffers
// set it before. Room for the buffers is reserved at the first use, and memory
// is taken only as the cache fills, so a small file costs little under a
// large size.
inline constexpr int kIdxCacheMinBuffers = 10;
inline constexpr int kIdxCacheMaxBuffers = 1 << 18;      // 256 MB
inline constexpr int kIdxCacheDefaultBuffers = 32768;    // the largest index file whole (32 MB)

// Resizes the cache: every dirty buffer is written back first and then every
// cached node is forgotten (open files go on, reading their nodes again).
// Result: 0; -2 buffers outside kIdxCacheMinBuffers..kIdxCacheMaxBuffers; the
// code of a failed write-back (the size is then unchanged).
std::int16_t idx_cache_set_buffers(int buffers);
// The cache's size in buffers.
int idx_cache_buffers();

// ---- Reading without locks, writing a private copy (isam/read_only.cpp) ----
// For programs that read an index file another program may hold open
// exclusively (a look-up from the shell while the dictionary runs), and for
// building a working copy that no other program sees until it is complete.

// Opens an existing index file for reading only: no byte lock is taken or
// waited for, and nothing can be written (every write answers -4, and so
// does idx_close after one, closing the file all the same). The
// handle behaves as an exclusive one: nodes are cached and never checked
// for changes by another program, so a caller that reads while another
// program writes calls idx_forget_cache before each new attempt. Result: 0;
// -1 the file cannot be opened; -5 not an index file; -30 a damaged header
// or root; block I/O codes.
std::int16_t idx_open_read_only(IndexHandle* h, const char* path);

// Forgets every cached node of the file and reads its header again, so that
// the next read sees the file as it is on disk now. Cursors are reset.
// Result: 0; -3; -5, -30 or block I/O codes when the header is no longer
// sound.
std::int16_t idx_forget_cache(IndexHandle* h);

// Makes an exclusive handle keep changed nodes in the cache until they are
// evicted or the file is closed, instead of writing each one at once. Only
// for a file no other program reads while it is open (a working copy put in
// place only after idx_close): a crash leaves it half written. 0; -3; -2 on
// a shared handle.
std::int16_t idx_defer_writes(IndexHandle* h);

// ---- Changes made whole by the layer above ----

// Writes the handle's header now when it has changed since it was last
// written, so that a change of the file that ends here includes it (an
// exclusive handle otherwise writes it at its close). 0; -3; -4.
std::int16_t idx_write_header(IndexHandle* h);

// Forgets every cached node and change of the file, and reads its header
// again, keeping the handle's mode, locks and lock slot: for a change that
// the layer above did not put on disk. Cursors are reset. 0; -3; -5, -30 or
// block I/O codes.
std::int16_t idx_discard_changes(IndexHandle* h);
