// The dictionary table: the one declaration of its record, shared by
// zelbra, the installer descom and the shell commands dicmd, so that all
// write and read the same files.  A record holds one text field, the entry
// value (entry_value.h), of 36 characters, which is the whole index key.
//
// The declaration opens the dictionary layer, the one home of what every
// program knows about the dictionary: its file names (dictionary_files.h),
// its entry value (entry_value.h), the typed-word rules (typed_word.h),
// sharing (dictionary_sharing.h, table_sharing.h) and the look-up
// (lookup.h).
//
// Errors in the dictionary layer: nothing here prints or ends the program.
// Each function answers: a bool or an enum that says what came of it, with
// a one-line why naming the file and the failure where a file operation can
// fail.  The table operations that the programs run on the dictionary table
// end the program as the table layer does (tables/tables.h).
//
// For descom: declare a TableDesc and a FieldDesc of your own, call
// dictionary_table_declare(&table, &field, kEntryIndexed), link them as the
// heads (table_list = &table; field_list = &field) and open the table with
// table_use(&table, string_from_text(kDictionaryName)).  Entries are built
// with dictionary_entry_value().  Link target: dic_dictionary.
#pragma once

#include "dictionary/dictionary_files.h"
#include "dictionary/entry_value.h"
#include "tables/table.h"

inline constexpr char kEntryIndexed = 'S';    // indexed, duplicate keys allowed
inline constexpr char kEntryNotIndexed = 'N'; // the sequential opening of compaction

// Fills the declared part of a dictionary-shaped table and of its one
// field: the field is a text of kEntryWidth characters of the given index
// kind, owned by table.  Everything the table layer computes at open is
// zeroed, and both list links are cleared: the caller links the records
// into table_list and field_list.  Safe to call again on a closed table to
// bring it back to its declared state.
void dictionary_table_declare(TableDesc* table, FieldDesc* field, char index_kind);
