// The entries of dic_forms.so, the dicod module's transducers
// (dictionary/transducer.h) in a shared object of their own: found by name
// with dlsym, so that dic.so does not load lttoolbox and ICU at its start.
#pragma once

#include <string>

struct WordTransducer;

inline constexpr char kDicFormsFile[] = "dic_forms.so";
inline constexpr char kDicFormsLoadName[] = "dic_forms_load";
inline constexpr char kDicFormsRunName[] = "dic_forms_run";

using DicFormsLoad = WordTransducer*(const std::string& path, bool generator, std::string* problem);
using DicFormsRun = void(WordTransducer* transducer, const std::string& input, std::string* output);
