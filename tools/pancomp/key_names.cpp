// The key-name table, in key-number order.
#include "tools/pancomp/key_names.h"

#include <cstring>

namespace {

const char* const kNames[kPancompKeyCount] = {
    "Caracter", "Ninguna ", "Esc     ", "RETURN  ", "izqda.  ", "derecha ",
    "abajo   ", "arriba  ", "End     ", "Home    ", "Pg Up   ", "Pg Dn   ",
    "Ins     ", "Del     ", "TAB     ", "F1      ", "F2      ", "F3      ",
    "F4      ", "F5      ", "F6      ", "F7      ", "F8      ", "Shift-F1",
    "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5", "Shift-F6", "Shift-F7",
    "Shift-F8", "Ctrl-C  ", "F9      ", "<--     ", "Shift-F9", "Shft-F10",
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* pancomp_key_name(int n) { return kNames[n]; }

int pancomp_key_number(const char* name, int length) {
  for (int n = 0; n < kPancompKeyCount; ++n) {
    int trimmed = 8;
    while (trimmed > 0 && kNames[n][trimmed - 1] == ' ') --trimmed;
    if (trimmed != length) continue;
    int k = 0;
    while (k < length && lower(kNames[n][k]) == lower(name[k])) ++k;
    if (k == length) return n;
  }
  return -1;
}
