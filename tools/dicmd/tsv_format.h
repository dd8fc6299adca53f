// The tab-separated form of the entries: one line per entry, "direction TAB
// headword TAB translation", UTF-8, in the order given (the index's).  The
// direction is spa-ast or ast-spa.  The texts are shown in proper capitals
// (CAMIÓN for the stored CAMIóN); import stores them back as they were.
#pragma once

#include <string>
#include <vector>

std::string tsv_text(const std::vector<std::string>& values);
