// A transducer file through lttoolbox's FSTProcessor.  Each transducer
// reads its input through an InputFile from a stream of its own, opened
// with the transducer and kept (a run only points it at its text), and
// writes into an ICU string buffer.
#include "dictionary/transducer.h"
#include "dictionary/transducer_arena.h"

#include <lttoolbox/fst_processor.h>
#include <lttoolbox/input_file.h>
#include <unicode/ustdio.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The stream a transducer reads: the text of the current run.
struct Source {
  const std::string* text = nullptr;
  size_t at = 0;
};

ssize_t source_read(void* cookie, char* buffer, size_t size) {
  auto* source = static_cast<Source*>(cookie);
  if (!source->text) return 0;
  const size_t n = std::min(size, source->text->size() - source->at);
  std::memcpy(buffer, source->text->data() + source->at, n);
  source->at += n;
  return static_cast<ssize_t>(n);
}

// Only the rewind to the beginning that starts a run.
int source_seek(void* cookie, off64_t* offset, int whence) {
  if (whence != SEEK_SET || *offset != 0) return -1;
  static_cast<Source*>(cookie)->at = 0;
  return 0;
}

}  // namespace

struct WordTransducer {
  bool generator = false;
  std::unique_ptr<FSTProcessor> processor;
  Source source;
  FILE* in_stream = nullptr;
  std::array<UChar, 16384> out{};
  // Room for the InputFile of a run.  A run makes a fresh one here over
  // in_stream and leaves it, never destroyed: its destructor would close
  // in_stream, and it holds nothing else.
  alignas(InputFile) unsigned char input_room[sizeof(InputFile)];
};

namespace {

// The arena serves the allocations of one load, where the program has it.
struct ArenaServing {
  ArenaServing() {
    if (dic_transducer_arena) dic_transducer_arena(true);
  }
  ~ArenaServing() {
    if (dic_transducer_arena) dic_transducer_arena(false);
  }
};

}  // namespace

WordTransducer* transducer_load(const std::string& path, bool generator, std::string* problem) {
  const ArenaServing arena;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *problem = path + " is missing";
    return nullptr;
  }
  auto p = std::make_unique<FSTProcessor>();
  p->load(f);
  std::fclose(f);
  if (generator) p->initGeneration(); else p->initAnalysis();
  if (!p->valid()) {
    *problem = path + " cannot be read";
    return nullptr;
  }
  auto t = std::make_unique<WordTransducer>();
  t->generator = generator;
  t->in_stream = fopencookie(&t->source, "r", cookie_io_functions_t{source_read, nullptr, source_seek, nullptr});
  if (!t->in_stream) {
    *problem = "no stream could be opened for " + path;
    return nullptr;
  }
  t->processor = std::move(p);
  return t.release();
}

std::string transducer_run(WordTransducer* t, const std::string& input) {
  t->source.text = &input;
  // Back to the beginning: the end met by the last run, and anything its
  // buffer held, are forgotten.
  if (std::fseek(t->in_stream, 0, SEEK_SET) != 0) return {};
  InputFile* in = new (t->input_room) InputFile();
  in->wrap(t->in_stream);
  // out is all zeros between runs (only what a run wrote is cleared
  // after it), so that the text written ends at its first zero.
  UFILE* sink = u_fstropen(t->out.data(), static_cast<int32_t>(t->out.size() - 1), "C");
  if (!sink) return {};
  if (t->generator) t->processor->generation(*in, sink); else t->processor->analysis(*in, sink);
  u_fclose(sink);
  t->source.text = nullptr;
  const int32_t written = u_strlen(t->out.data());
  std::string text(static_cast<size_t>(written) * 3, '\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &length, t->out.data(), written, &error);
  std::fill(t->out.begin(), t->out.begin() + written, UChar{0});
  if (U_FAILURE(error)) return {};
  text.resize(static_cast<size_t>(length));
  return text;
}
