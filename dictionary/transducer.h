// One transducer file of lttoolbox (an analyser or a generator of word
// forms) loaded and run on texts: the only part of the dictionary layer
// that uses lttoolbox and ICU.  word_forms.h says which files and what they
// answer; here a file is only loaded and run.
//
// The programs link this with the dictionary layer.  A program may give
// these two functions itself instead, to load lttoolbox only with the
// first transducer it loads: the dicod module does, from a module of its
// own (tools/dicod_module/forms_loader.cpp).
//
// A transducer is not for two threads at once; its caller locks it.
#pragma once

#include <string>

struct WordTransducer;

// Loads the transducer file at path, an analyser (generator false) or a
// generator.  Null when it cannot be had, with *problem, one line saying
// why ("... is missing", "... cannot be read").  A loaded transducer is
// kept for the run.
WordTransducer* transducer_load(const std::string& path, bool generator, std::string* problem);

// The transducer's output for one input text, UTF-8 in and out; empty when
// the run fails.
std::string transducer_run(WordTransducer* transducer, const std::string& input);
