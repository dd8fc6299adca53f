// The key names that panel placeholders stand for, by key number: the same
// 36 names of 8 characters the keyboard layer shows.
#pragma once

inline constexpr int kPancompKeyCount = 36;

// Name of key number n (0..35), exactly 8 characters, blank-filled.
const char* pancomp_key_name(int n);

// Key number whose name without its trailing blanks equals name, ignoring
// ASCII case; -1 when there is none.
int pancomp_key_number(const char* name, int length);
