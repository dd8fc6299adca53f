// The names of the dictionary's files in its directory, for every program
// that opens, installs, replaces, shares or waits for the dictionary.  The
// table layer takes base names without extension (kDictionaryName); the
// platform layer's file calls take whole names and match them ignoring case
// ("DICCIO.DTC" finds "DICCIO.dtc").  Only names live here: no code.
#pragma once

// The dictionary table and its two files.
inline constexpr char kDictionaryName[] = "DICCIO";
inline constexpr char kDictionaryData[] = "DICCIO.dtc";
inline constexpr char kDictionaryIndex[] = "DICCIO.idx";
// Beside them, while a change is under way, the table layer's rollback
// journal of the table, kDictionaryName + ".jnl" (tables/table_change.h).

// The file whose presence makes the directory shared (dictionary_sharing.h).
inline constexpr char kShareFileName[] = "DICCIO.shr";

// The working table that a compaction, an import or a repair builds whole
// before it takes the dictionary's place, and the marker that says it is
// complete.
inline constexpr char kWorkTableName[] = "AUX$$$";
inline constexpr char kWorkData[] = "AUX$$$.dtc";
inline constexpr char kWorkIndex[] = "AUX$$$.idx";
inline constexpr char kWorkComplete[] = "AUX$$$.ok";

// The file whose byte 0 keeps the shell's writing commands apart while there
// is no index to lock.
inline constexpr char kWriterLockFile[] = ".dicmd.lock";

// Where the installer descom builds the dictionary before moving it into
// place: a working directory inside the dictionary directory, hidden from
// directory searches.  While the installer writes there, the table layer
// holds the exclusive lock of the working index, which tells another
// installer, the launcher or a writing command that an installation is at
// work.
inline constexpr char kInstallDirectory[] = ".descom-install";
inline constexpr char kInstallIndex[] = ".descom-install/DICCIO.idx";
