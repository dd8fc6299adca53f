// Files written whole or not at all: the text goes to a temporary file
// beside the target, which is renamed over the target only once it is
// complete and synced.
#pragma once

#include <string>

// Writes bytes to path; false with a message in *error.
bool write_whole_file(const std::string& path, const std::string& bytes, std::string* error);

// Makes the directory (and its parents) when missing; false with a message.
bool make_directory(const std::string& path, std::string* error);
