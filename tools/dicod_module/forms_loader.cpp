// The dicod module's transducers: lttoolbox and ICU are loaded with the
// analysers, once in the server before its connections, from dic_forms.so
// beside dic.so; the generators, which no query runs, and the libraries
// under them stay out of dic.so itself.
#include <dlfcn.h>

#include <string>

#include "dictionary/transducer.h"
#include "tools/dicod_module/forms_entry.h"

namespace {

struct Forms {
  DicFormsLoad* load = nullptr;
  DicFormsRun* run = nullptr;
  std::string problem;  // why they cannot be had, when load is null
};

Forms open_forms() {
  Forms f;
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&open_forms), &self) == 0 || self.dli_fname == nullptr) {
    f.problem = "the place of the dicod module cannot be told, nor that of dic_forms.so beside it";
    return f;
  }
  std::string path = self.dli_fname;
  const std::size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kDicFormsFile;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    f.problem = "the word-form module " + path + " cannot be loaded: " + (why ? why : "unknown error");
    return f;
  }
  f.load = reinterpret_cast<DicFormsLoad*>(::dlsym(module, kDicFormsLoadName));
  f.run = reinterpret_cast<DicFormsRun*>(::dlsym(module, kDicFormsRunName));
  if (f.load == nullptr || f.run == nullptr) {
    f.load = nullptr;
    f.problem = "the word-form module " + path + " lacks its entries";
  }
  return f;
}

const Forms& forms() {
  static const Forms f = open_forms();
  return f;
}

}  // namespace

WordTransducer* transducer_load(const std::string& path, bool generator, std::string* problem) {
  const Forms& f = forms();
  if (f.load == nullptr) {
    *problem = f.problem;
    return nullptr;
  }
  return f.load(path, generator, problem);
}

// Only a transducer that forms() loaded is ever run.
std::string transducer_run(WordTransducer* transducer, const std::string& input) {
  std::string output;
  forms().run(transducer, input, &output);
  return output;
}
