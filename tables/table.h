// Tables: a data file of fixed-length records (name + ".dtc", see
// data_file.h) and an index file (name + ".idx") that the indexed file
// engine keeps, with one index per indexed field.  The application declares
// its tables and fields as static TableDesc / FieldDesc records linked into
// table_list and field_list; the table layer completes them when a table is
// opened and works on them in every later operation.
//
// At most five tables are open at once: opening a sixth closes the one
// opened longest ago, which re-opens by itself on its next use, on the same
// current record.  Every failure ends the program through error_exit with
// the numbers of runtime/error_numbers.h; no operation returns an error code.
#pragma once

#include <cstdint>

#include "isam/isam.h"
#include "platform/files.h"
#include "runtime/counted_string.h"
#include "tables/data_file.h"
#include "tables/open_data_file.h"

struct FieldDesc;

// One per declared table, alive for the whole run.
struct TableDesc {
  TableDesc* next_table;       // next of table_list, null at its end
  std::uint8_t is_open;        // 1 while both files are open
  std::uint8_t shared;         // 1: index opened "S" and every record operation takes the table lock
  std::uint16_t record_length; // bytes per slot; 0 until first opened
  FieldDesc* first_field;      // the table's first field in field_list
  std::int32_t current_record; // 0 = none
  char name[65];               // base file name, NUL-terminated, no extension
  FileHandle data_handle;      // the open data file
  IndexHandle index_handle;    // the engine's record for the index file
  std::uint8_t lock_depth;     // nesting depth of table_lock
  OpenDataFile* open_data;     // the table layer's own: what it keeps of the open data file of an
                               // exclusive table; null while closed and for a shared table
};

// One per declared field.  The declaration supplies next_field, type, width,
// index_kind and table; opening the table computes the rest.  The fields of
// a table stand consecutively in field_list, in record order.
struct FieldDesc {
  FieldDesc* next_field;       // next of field_list, null at its end
  char type;                   // 'L' text, 'N' number, 'F' date
  std::uint8_t width;          // characters of a text field
  char index_kind;             // 'N' none, 'S' duplicates allowed, 'U' unique keys
  std::uint16_t offset;        // first byte of the field inside the record
  TableDesc* table;            // the owning table
  std::uint8_t index_number;   // index inside the index file (1, 2, ... in field order)
};

inline constexpr int kOpenTableSlots = 5;
inline constexpr int kMaxTableName = 64;

// Heads of the two declaration lists; set by the application.
extern TableDesc* table_list;
extern FieldDesc* field_list;

// The ring of open tables: slot ring_next is the one the next open fills
// (closing whatever table holds it).
extern TableDesc* open_table_ring[kOpenTableSlots];
extern std::int16_t ring_next;

// The one record buffer all tables share; it grows to the largest record
// length opened and never shrinks.  Its contents are valid only inside one
// operation.
extern Byte* record_buffer;
extern std::uint16_t record_buffer_size;

// A record read from an exclusive table is kept for the field reads that
// follow until this program makes its next file call (record_read.cpp);
// append and delete forget it at once, before they change the data file.
void record_slot_forget(TableDesc* table);

// Opens the table under the base name (a counted string, at most 64
// characters are used).  Does nothing when the table is open already.
// A missing data file of an exclusive table creates both files (error 15
// when that fails, also when an index file stands beside the missing data
// file); otherwise a data file or index file that cannot be opened is error
// 14.  Takes the next ring slot; the current record becomes 0.
void table_use(TableDesc* table, ConstCountedString name);

// From now on, tables open their existing files for reading only: no byte
// lock is taken, nothing can be written (the caller writes nothing), and a
// missing file is error 14 rather than created.  For a dictionary in a
// directory, or of files, this user may read but not write.
void tables_read_only(bool on);
bool tables_are_read_only();

// Closes both files of an open table and empties its ring slot (ring_next
// stays).  The table keeps its layout, name and current record, and the
// next record operation re-opens it.
void table_close(TableDesc* table);

// table_close, telling whether everything written reached the files: false
// when the index's last write-back (idx_close) or the data file's close
// failed.  For a working table that is to replace another: it may be put in
// place only when this is true.
bool table_close_written(TableDesc* table);

// Re-opens a table that was opened before and closed since (error 19 when
// it was never opened, 14 when a file cannot be opened).  Called first by
// every record operation; an open table costs it one test.
void table_open_again(TableDesc* table);
inline void table_ensure_open(TableDesc* table) {
  if (!table->is_open) [[unlikely]]
    table_open_again(table);
}

// Called with a shared table that table_open_again has just opened: the
// layer that knows what may stand beside the table's files (a replacement
// cut short while the table was closed) looks, and may close the table and
// open it again.  One check for the program; none by default.
using TableReopenCheck = void (*)(TableDesc* table);
void table_set_reopen_check(TableReopenCheck check);

// Nested lock of byte 0 of a shared table's data file (no-op on an
// exclusive table, inline).  Only the outermost pair touches the lock:
// error 103 when it is refused, 104 when the release is.
void table_lock_shared(TableDesc* table);
void table_unlock_shared(TableDesc* table);
inline void table_lock(TableDesc* table) {
  if (table->shared) table_lock_shared(table);
}
inline void table_unlock(TableDesc* table) {
  if (table->shared) table_unlock_shared(table);
}

// Inside the table lock of a shared table: lets the index's header lock go
// for a moment and takes it again, so that another program can do the
// index operation it is waiting to do (release a record lock this one
// waits for).  No-op on an exclusive table.
void table_index_pause(TableDesc* table);

// Storage bytes of a field: width + 1 for text, 8 for number and date, 0
// for any other type letter.
std::uint16_t field_size(const FieldDesc* field);

// Lays a declared table's record out as its open does: first_field, the
// offset and index number of each of its fields from first_field on (the
// consecutive fields of the list that belong to the table), and the record
// length.  Opens nothing: for a reader that opens the files itself and
// decodes their slots with data_file.h.
void table_lay_out(TableDesc* table, FieldDesc* first_field);

// Number of record slots, deleted ones included (a trailing partial slot is
// not counted).
double record_count(TableDesc* table);

// Copies the file named source over (or to a new) file named target, both
// counted strings.  Error 32 when the buffer, a file or a write fails.
void file_copy(ConstCountedString source, ConstCountedString target);

// True when field belongs to table: the walks over a table's fields start
// at first_field and stop at the first field of another table.
inline bool field_of(const FieldDesc* field, const TableDesc* table) {
  return field != nullptr && field->table == table;
}

// The table's data file as data_file.h sees it.
inline DataFile table_data_file(const TableDesc* table) {
  return DataFile{table->data_handle, table->record_length,
                  table->open_data != nullptr ? &table->open_data->image : nullptr};
}
