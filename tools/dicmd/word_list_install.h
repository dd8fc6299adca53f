// The word list installed into a directory without a dictionary: a writing
// command (import, repair, share on) there does first what the dictionary's
// first start does, so that the dictionary it then works on is the one the
// dictionary program would have made, not one without the word list.
#pragma once

#include <string>

// True when the dictionary directory (the current directory) holds no
// dictionary: neither of its files, nor a replacement marked complete that
// would put them in place.
bool dictionary_absent();

// Runs the installer of this installation (descom beside this program) on
// its archive dic.cmp in the current directory, as the dictionary's first
// start does; another installer that was first is as good. Ends the
// program (exit 5) when there is no archive or the installer fails, the
// message ending with `instead` when it is not empty (the option that does
// without the word list).
void install_word_list(const std::string& instead);
