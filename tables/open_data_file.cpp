// The table layer's record of one open data file, taken at the open and
// given back at the close.
#include "tables/open_data_file.h"

OpenDataFile* open_data_file_take() { return new OpenDataFile{}; }

void open_data_file_give_back(OpenDataFile* f) {
  if (f == nullptr) return;
  data_image_forget(&f->image);
  delete f;
}
