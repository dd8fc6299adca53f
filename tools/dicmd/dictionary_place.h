// Where the dictionary lives and what its files are called.  The dictionary
// directory is $DIC_HOME, by default $XDG_DATA_HOME/dic (~/.local/share/dic),
// as for the start command; dicmd works inside it, so that the table layer's
// names ("DICCIO", "AUX$$$") are those of the dictionary program.
#pragma once

#include <string>

inline constexpr char kTable[] = "DICCIO";   // DICCIO.dtc, DICCIO.idx
inline constexpr char kWork[] = "AUX$$$";    // the working table of a writing command
inline constexpr char kDataName[] = "DICCIO.dtc";
inline constexpr char kIndexName[] = "DICCIO.idx";

// The dictionary directory named by the environment ("" when neither
// DIC_HOME, XDG_DATA_HOME nor HOME is set).
std::string dictionary_directory();

// A path given on the command line made absolute against the directory dicmd
// was started in, so that it still names the same file after
// enter_dictionary_directory.
std::string absolute_path(const std::string& path);

// Changes into the dictionary directory; create: make it first when it is
// missing (writing commands).  False with a message in *error.
bool enter_dictionary_directory(bool create, std::string* error);
