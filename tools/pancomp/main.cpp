// pancomp: compiles a panel source into a panel file, or dumps a panel file
// back into source.  See README.md.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pancomp/panel_image.h"
#include "tools/pancomp/panel_source.h"

namespace {

// Runs one of two conversions chosen on the command line. Compiling parses source text into panel
// definitions, builds the file bytes from them and writes those; dumping reads the bytes back into
// definitions and prints them as source. Both pass through the same PanelDef list and the same
// whole-file helpers, and both report problems on stderr and return the exit code.
int usage() {
  std::fprintf(stderr,
               "usage: pancomp SOURCE -o FILE\n"
               "       pancomp --dump FILE [-o SOURCE]\n");
  return 1;
}

bool read_all(const std::string& name, std::string* out) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_all(const std::string& name, const void* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffered data, so a write that fails only then still shows in the fail
  // test below.
  out.close();
  return !out.fail();
}

int compile(const std::string& source_name, const std::string& out_name) {
  std::string text;
  if (!read_all(source_name, &text)) {
    std::fprintf(stderr, "pancomp: cannot read %s\n", source_name.c_str());
    return 1;
  }
  std::vector<PanelDef> panels;
  std::vector<SourceMessage> messages;
  bool ok = panel_source_parse(text, &panels, &messages);
  // Messages are printed before ok is tested, so warnings appear for a successful compile too.
  for (const auto& m : messages)
    std::fprintf(stderr, "%s:%d: %s: %s\n", source_name.c_str(), m.line,
                 m.error ? "error" : "warning", m.text.c_str());
  if (!ok) return 1;
  std::vector<Byte> bytes;
  std::string error;
  if (!panel_image_build(panels, &bytes, &error)) {
    std::fprintf(stderr, "%s: error: %s\n", source_name.c_str(), error.c_str());
    return 1;
  }
  // The output is opened only after parsing and building have succeeded, so a source with errors
  // leaves an existing panel file untouched.
  if (!write_all(out_name, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "pancomp: cannot write %s\n", out_name.c_str());
    return 1;
  }
  return 0;
}

int dump(const std::string& file_name, const std::string& out_name) {
  std::string raw;
  if (!read_all(file_name, &raw)) {
    std::fprintf(stderr, "pancomp: cannot read %s\n", file_name.c_str());
    return 1;
  }
  std::vector<Byte> bytes(raw.begin(), raw.end());
  std::vector<PanelDef> panels;
  std::vector<std::string> warnings;
  bool exact = panel_image_read(bytes, &panels, &warnings);
  for (const auto& w : warnings)
    std::fprintf(stderr, "%s: warning: %s\n", file_name.c_str(), w.c_str());
  // The heading names the input file and is added here, ahead of the text that panel_source_write
  // returns.
  std::string source = "# Panel source dumped from " + file_name + "\n" +
                       panel_source_write(panels);
  if (out_name.empty()) {
    std::fwrite(source.data(), 1, source.size(), stdout);
  } else if (!write_all(out_name, source.data(), source.size())) {
    std::fprintf(stderr, "pancomp: cannot write %s\n", out_name.c_str());
    return 1;
  }
  // The source is written even when the reader reports an inexact result; the exit code 1 then
  // tells a script not to rely on the dump matching the file.
  return exact ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool dumping = false;
  std::string in, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dump") {
      dumping = true;
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (in.empty() && !args[i].empty() && args[i][0] != '-') {
      in = args[i];
    } else {
      // Reached by an unknown option, a second input name, an empty argument, or -o with nothing
      // after it.
      return usage();
    }
  }
  if (in.empty()) return usage();
  if (dumping) return dump(in, out);
  // Only compiling needs -o. This test comes after the dump branch because a dump without it goes
  // to standard output.
  if (out.empty()) return usage();
  return compile(in, out);
}
