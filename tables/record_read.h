// The current record of a table: moving it by number or along a field's
// index, and reading field values from it.  Values are read from the data
// file when they are asked for (one positioned read of the slot into the
// shared record buffer; of an exclusive table, from its file's bytes kept in
// memory, data_file.h).  Of a shared table only the record number is kept
// between calls; of an exclusive one also a copy of the slot last read,
// which serves the reads of the same record until this program's next file
// call.  Each operation re-opens a closed table first and holds the table
// lock around its file accesses.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"
#include "tables/table.h"

// Outcome of the latest record_goto or record_locate.
inline constexpr std::int16_t kTableFound = 0;     // moved / found
inline constexpr std::int16_t kTableNone = 1;      // out of range / nothing found
inline constexpr std::int16_t kTableDeleted = 2;   // the record exists but is deleted
extern std::int16_t table_status;

// Makes record n (truncated toward zero) current.  n <= 0 or beyond the
// record count: table_status 1 and no current record (0); a deleted record:
// status 2, and it is current all the same.  Read failures: error 30.
void record_goto(TableDesc* table, double n);

// The current record number (0 = none); no file access.
double record_number(TableDesc* table);

// The value of a field of the current record: a scratch string (text, or a
// date DDMMYYYY) or a double.  Error 20 when there is no current record,
// 21 when it is deleted, 30 when the read fails or the stored text is
// damaged.
CountedString field_get_string(FieldDesc* field);
double field_get_number(FieldDesc* field);
CountedString field_get_date(FieldDesc* field);

// Record number of the entry that follows the current record in the
// field's index, 0 at its end; the table does not move.  A field without
// index gives current_record + 1 without looking at the file.  Error 102
// when the current record's entry is missing from the index, or the index
// cannot be read.
double index_next_record(FieldDesc* field);

// Record number of the entry that follows (the key of the text value,
// record) in the field's index, 0 at its end: a step in key order that
// needs no current record, for a table that other programs change in
// between (the record just read may have been deleted since).  For text
// fields; error 102 when the index cannot be read.
double index_next_after(FieldDesc* field, ConstCountedString value, double record);

// For the table layer: reads the current record of the table into the
// record buffer, with the checks of the field getters (errors 20, 21, 30).
// Re-opens the table and takes the table lock, which the caller releases.
void current_record_load(TableDesc* table);
// The same checks, for a reader of the record's bytes that writes nothing
// before it is done with them: the slot where it lies in the copy of a
// file in memory, else loaded into the record buffer.
const Byte* current_record_slot(TableDesc* table);
