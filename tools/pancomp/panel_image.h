// A panel file as a list of panels, and its conversion to and from the bytes
// of the file.  The compiler lays a file out as the index (entries 0..highest
// panel number) followed by the panels in list order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/panel_format.h"

struct PanelDef {
  uint16_t number = 0;
  PanelHeader header;  // line_count is taken from lines when building
  std::vector<PanelLine> lines;
  int source_line = 0;  // where the panel began in its source, for messages
};

// Builds the file bytes of panels.  False, with a message in *error, when the
// file would pass 64 KB or a number repeats.
bool panel_image_build(const std::vector<PanelDef>& panels, std::vector<Byte>* out,
                       std::string* error);

// Reads every panel the index of bytes names, in the order the panels lie in
// the file.  Whatever is not sound is left out and told in *warnings.
// Returns true when building the result gives bytes back exactly.
bool panel_image_read(const std::vector<Byte>& bytes, std::vector<PanelDef>* panels,
                      std::vector<std::string>* warnings);
