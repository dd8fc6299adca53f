// Where descom builds the dictionary before moving it into place: a working
// directory inside the dictionary directory, hidden from directory searches.
// While the installer writes there, the table layer holds the exclusive lock
// of the working index, which tells another installer, or the launcher,
// that an installation is at work.
#pragma once

inline constexpr char kDescomWorkDirectory[] = ".descom-install";
inline constexpr char kDescomWorkIndex[] = ".descom-install/DICCIO.idx";
