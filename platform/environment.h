// The environment of the program: variables, and the search along PATH.
// PATH is split on ":" (an empty element is the working directory) and an
// element is joined to a name with "/".  A name holding "/", "\" or ":" is
// a path of its own and is not searched along PATH.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The value of an environment variable, or null when it is unset.
const char* env_get(const char* name);
// Sets an environment variable for this program and the programs it starts.
// False when it cannot be set.
bool env_set(const char* name, const char* value);

// The elements of a PATH value in order ("" becomes ".").  Null: no elements.
std::vector<std::string> env_path_split(const char* path_value);

// dir joined to name with one "/" (none added when dir already ends in "/").
std::string env_path_join(const std::string& dir, const std::string& name);

// True when name may be searched along PATH: not empty, and no "/", "\" or ":".
bool env_name_searchable(const char* name);

// The first "element/name" along $PATH for which accept is true (by default:
// a regular file exists there); "" when none is, or when the name is not
// searchable.
std::string env_path_search(const char* name,
                            const std::function<bool(const std::string&)>& accept = {});
