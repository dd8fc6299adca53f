// The whole table layer for the application: table declarations, opening
// and closing (table.h), the current record and field reads
// (record_read.h), append and delete (record_write.h), search by operator
// (record_locate.h) and key texts (field_key.h).
//
// Errors in the table layer: an operation on a declared table that fails
// ends the program through error_exit with a number of
// runtime/error_numbers.h (a program without a screen turns that into its
// own message with runtime_set_error_report); no record operation returns
// an error code.  The operations on whole files that a program runs
// beside its tables, the replacement of a table (table_replace.h) and the
// reads of a data file without a table (data_file.h), answer instead: a
// result that says what failed, and the program decides.
#pragma once

#include "tables/field_key.h"
#include "tables/record_locate.h"
#include "tables/record_read.h"
#include "tables/record_write.h"
#include "tables/table.h"
#include "runtime/error_numbers.h"
