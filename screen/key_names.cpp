/*
 * Holds the names end to end without separators, so the name of key number n starts at n * 8: Esc,
 * number 2, is at offset 16.
 */
#include "screen/key_names.h"

const char key_names[kKeyNameCount * kKeyNameSize + 1] =
    "Caracter" "Ninguna " "Esc     " "RETURN  " "izqda.  " "derecha " "abajo   "
    "arriba  " "End     " "Home    " "Pg Up   " "Pg Dn   " "Ins     " "Del     "
    "TAB     " "F1      " "F2      " "F3      " "F4      " "F5      " "F6      "
    "F7      " "F8      " "Shift-F1" "Shift-F2" "Shift-F3" "Shift-F4" "Shift-F5"
    "Shift-F6" "Shift-F7" "Shift-F8" "Ctrl-C  " "F9      " "<--     " "Shift-F9"
    "Shft-F10";
static_assert(sizeof key_names == kKeyNameCount * kKeyNameSize + 1);
