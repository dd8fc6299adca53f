// dic_forms.so: transducer_load and transducer_run under names of C, for
// the dicod module's forms_loader.cpp.
#include "tools/dicod_module/forms_entry.h"

#include "dictionary/transducer.h"

extern "C" {
WordTransducer* dic_forms_load(const std::string& path, bool generator, std::string* problem);
void dic_forms_run(WordTransducer* transducer, const std::string& input, std::string* output);
}

WordTransducer* dic_forms_load(const std::string& path, bool generator, std::string* problem) {
  return transducer_load(path, generator, problem);
}

void dic_forms_run(WordTransducer* transducer, const std::string& input, std::string* output) {
  *output = transducer_run(transducer, input);
}
