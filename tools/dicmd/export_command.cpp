// dicmd export: every entry of both directions, as tab-separated text, as
// two dictd databases or as two StarDict dictionaries.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictd_format.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_reader.h"
#include "tools/dicmd/entry_walk.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicmd/output_file.h"
#include "tools/dicmd/stardict_format.h"
#include "tools/dicmd/tsv_format.h"

namespace {

void write_or_fail(const std::string& path, const std::string& bytes) {
  std::string error;
  if (!write_whole_file(path, bytes, &error)) fail(kExitFailed, error);
}

// Compresses a .dict into .dict.dz with dictzip when it is installed; the
// server reads either.
void compress_dict(const std::string& path) {
  if (process_find_program("dictzip").empty()) return;
  const char* const arguments[] = {"-f", path.c_str(), nullptr};
  if (process_start_program("dictzip", arguments) != 0)
    fail(kExitFailed, "dictzip could not compress " + path);
}

void export_dictd(const std::vector<std::string>& values, const std::string& to, const RealSpellings& real) {
  for (const Direction& d : kDirections) {
    const DictdDatabase db = dictd_database(group_by_headword(values, d.letter), d, real);
    const std::string base = to + "/" + d.name;
    // The data file first: an index never names offsets of an older one.
    std::remove((base + ".dict.dz").c_str());
    write_or_fail(base + ".dict", db.data);
    compress_dict(base + ".dict");
    write_or_fail(base + ".index", db.index);
  }
}

void export_stardict(const std::vector<std::string>& values, const std::string& to, const RealSpellings& real) {
  for (const Direction& d : kDirections) {
    const StardictDictionary sd = stardict_dictionary(group_by_headword(values, d.letter), d, real);
    const std::string dir = to + "/" + d.name;
    std::string error;
    if (!make_directory(dir, &error)) fail(kExitFailed, error);
    const std::string base = dir + "/" + d.name;
    write_or_fail(base + ".dict", sd.dict);
    write_or_fail(base + ".idx", sd.idx);
    write_or_fail(base + ".syn", sd.syn);
    write_or_fail(base + ".ifo", sd.ifo);
  }
}

}  // namespace

int run_export(const ParsedArguments& args) {
  const std::string format = args.has("format") ? args.value("format") : "tsv";
  if (format != "tsv" && format != "dictd" && format != "stardict")
    fail(kExitUsage, "unknown format \"" + format + "\" (tsv, dictd or stardict)");
  if (!args.operands.empty()) fail(kExitUsage, "export takes no argument \"" + args.operands[0] + "\"");
  if (format != "tsv" && !args.has("to")) fail(kExitUsage, "--format " + format + " needs --to DIR");
  const std::string to = args.has("to") ? absolute_path(args.value("to")) : "";
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);

  std::vector<std::string> values;
  switch (read_dictionary([&](const DictionaryView& view) { return walk_entries(view, &values); }, &error)) {
    case ReadResult::kRead: break;
    case ReadResult::kBusy: fail(kExitBusy, error);
    case ReadResult::kDamaged: fail(kExitDamaged, error + "; see dicmd check");
    case ReadResult::kNoDictionary:
    case ReadResult::kFailed: fail(kExitFailed, error);
  }
  if (!to.empty() && !make_directory(to, &error)) fail(kExitFailed, error);
  if (format == "tsv") {
    const std::string text = tsv_text(values);
    if (!to.empty()) {
      write_or_fail(to + "/dic.tsv", text);
    } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      fail(kExitFailed, "writing to standard output failed");
    }
  } else {
    // The real spellings of the installed words, where the word list is
    // at hand; without it the stored ones alone find the entries.
    RealSpellings real;
    real.load(word_list_index_path(), word_list_data_path());
    if (format == "dictd")
      export_dictd(values, to, real);
    else
      export_stardict(values, to, real);
  }
  return kExitFound;
}
