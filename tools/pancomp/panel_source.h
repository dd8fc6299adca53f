// The readable panel source (see README.md): parsing it into a panel list,
// and writing a panel list back as source.
#pragma once

#include <string>
#include <vector>

#include "tools/pancomp/panel_image.h"

struct SourceMessage {
  int line;  // 1-based line of the source
  bool error;
  std::string text;
};

// Parses source text.  Returns false when any error was found; every error
// and warning is appended to *messages.
bool panel_source_parse(const std::string& text, std::vector<PanelDef>* panels,
                        std::vector<SourceMessage>* messages);

// The source of panels: compiling it gives the same panels back.
std::string panel_source_write(const std::vector<PanelDef>& panels);
