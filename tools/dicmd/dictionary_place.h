// Where the dictionary lives.  The dictionary directory is $DIC_HOME, by
// default $XDG_DATA_HOME/dic (~/.local/share/dic), as for the start command;
// dicmd works inside it, so that the dictionary's file names
// (dictionary/dictionary_files.h) are those of the dictionary program.
#pragma once

#include <string>

#include "dictionary/dictionary_files.h"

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

// Why a dictionary file could not be opened, in one line: for a refused
// permission, which file, its owner, group and mode and what this user
// lacks (platform/file_modes.h); else "cannot open NAME: <the system's
// reason>".  result is the open's -errno, or 0 when it is not known.
std::string open_failure(const std::string& name, int result, bool write);

// Why this user may not make files in the dictionary directory (the
// current one), where the writing commands make the new dictionary beside
// the old: the directory, its owner, group and mode and what is lacking, in
// one line; "" when it may.
std::string directory_write_problem();

// Why this user may not write the dictionary's two files in place (an
// import into a shared directory changes them there), in one line; "" when
// it may.
std::string dictionary_write_problem();
