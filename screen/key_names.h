// The names of the 36 key numbers, as help panels show them in place of a
// key placeholder and as the panel compiler reads them in a panel source:
// exactly 8 characters each, blank-filled, indexed by key number (key code
// - 1).
#pragma once

inline constexpr int kKeyNameCount = 36;
inline constexpr int kKeyNameSize = 8;

extern const char key_names[kKeyNameCount * kKeyNameSize + 1];
