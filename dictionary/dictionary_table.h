// The dictionary table "DICCIO": the one declaration of its record, shared
// by zelbra, the installer descom and the shell commands dicmd, so that all
// write and read the same files.  A record holds one text field, the entry, of 36
// characters:
//
//   position 1       direction letter: "E" Castilian headword, "I" Asturian
//   positions 2-16   headword, a-z upper-cased, blank-padded to 15
//   positions 17-36  translation, a-z upper-cased, 1 to 20 characters, not
//                    padded (it may hold blanks)
//
// The whole value is the index key (duplicates allowed), so entries sort by
// direction, then headword, then translation.
//
// For descom: declare a TableDesc and a FieldDesc of your own, call
// dictionary_table_declare(&table, &field, kEntryIndexed), link them as the
// heads (table_list = &table; field_list = &field) and open the table with
// table_use(&table, string_from_text(kDictionaryName)).  Entries are built
// with dictionary_entry_value().  Link target: dic_dictionary.
#pragma once

#include "runtime/counted_string.h"
#include "tables/table.h"

inline constexpr char kDictionaryName[] = "DICCIO";  // DICCIO.dtc, DICCIO.idx
inline constexpr char kWorkTableName[] = "AUX$$$";   // compaction's working table

inline constexpr int kEntryWidth = 36;      // characters of an entry
inline constexpr int kHeadwordWidth = 15;   // positions 2-16
inline constexpr int kTranslationWidth = 20;
inline constexpr int kTranslationStart = 17;
inline constexpr char kDirectionCastilian = 'E';
inline constexpr char kDirectionAsturian = 'I';

inline constexpr char kEntryIndexed = 'S';    // indexed, duplicate keys allowed
inline constexpr char kEntryNotIndexed = 'N'; // the sequential opening of compaction

static_assert(1 + kHeadwordWidth + kTranslationWidth == kEntryWidth);
static_assert(kTranslationStart == 2 + kHeadwordWidth);

// Fills the declared part of a dictionary-shaped table and of its one
// field: the field is a text of kEntryWidth characters of the given index
// kind, owned by table.  Everything the table layer computes at open is
// zeroed, and both list links are cleared: the caller links the records
// into table_list and field_list.  Safe to call again on a closed table to
// bring it back to its declared state.
void dictionary_table_declare(TableDesc* table, FieldDesc* field, char index_kind);

// The entry value for a pair: the direction letter, the headword cut or
// blank-padded to 15 characters, then the translation (cut to 20).  Both
// texts are taken as given: the caller upper-cases them.  A scratch string.
CountedString dictionary_entry_value(char direction, ConstCountedString headword,
                                     ConstCountedString translation);
