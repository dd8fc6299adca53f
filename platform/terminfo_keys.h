// The terminal's own descriptions of the keys the programs read, from
// terminfo: the key table knows the usual terminal families (and is right
// where terminfo is not, as for the Linux console's Shift-F1), and these
// let a terminal outside them work as well.
#pragma once

#include <string>
#include <vector>

struct TerminfoKey {
  std::string terminal;  // the bytes the terminal sends
  std::string dos;       // 00h and the scan code they stand for
};

// The strings terminfo gives for F1..F10, Home, End, PgUp, PgDn, Del and the
// four cursor keys, for the terminal set up by the screen library, or else
// for the type named by TERM. Keys terminfo lacks, and strings that do not
// begin with ESC, are left out.
std::vector<TerminfoKey> terminfo_keys();
