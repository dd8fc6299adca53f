// The key names that panel placeholders stand for, by key number: the
// keyboard layer's own table (screen/key_names.h), compiled into the
// panel compiler.
#pragma once

#include <string_view>

#include "screen/key_names.h"

inline constexpr int kPancompKeyCount = kKeyNameCount;

// Name of key number n (0..35), exactly 8 characters, blank-filled.
std::string_view pancomp_key_name(int n);

// Key number whose name without its trailing blanks equals name, ignoring
// ASCII case; -1 when there is none.
int pancomp_key_number(const char* name, int length);
