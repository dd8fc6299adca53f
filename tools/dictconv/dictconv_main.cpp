// dictconv: builds the dictionary archive dic.cmp from a FreeDict word list
// in the dictd format.
//
//   dictconv INDEX DICT OUTPUT
//
// INDEX is the .index file, DICT the .dict or .dict.dz file; OUTPUT is
// written whole or not at all.  A summary of what was kept and dropped goes
// to standard output.  Exit 0 on success, 1 on any failure.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tools/archive/dic_archive.h"
#include "tools/dictconv/dictd_source.h"
#include "tools/dictconv/entry_values.h"
#include "tools/dictconv/freedict_entry.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dictconv INDEX DICT OUTPUT\n");
    return 1;
  }
  const std::string index_path = argv[1], dict_path = argv[2], out_path = argv[3];
  std::string index_text, dict_text, error;
  if (!dictd_read_file(index_path, index_text, error) ||
      !dictd_read_file(dict_path, dict_text, error)) {
    std::fprintf(stderr, "dictconv: %s\n", error.c_str());
    return 1;
  }
  std::vector<DictdIndexLine> lines;
  size_t bad_line = 0;
  if (!dictd_parse_index(index_text, lines, bad_line)) {
    std::fprintf(stderr, "dictconv: %s: line %zu is no index line\n", index_path.c_str(),
                 bad_line);
    return 1;
  }

  std::set<EntryValue> values;
  ConversionTally tally;
  std::set<std::pair<uint64_t, uint64_t>> seen;  // an entry indexed twice counts once
  size_t entries = 0, unreadable = 0;
  for (const DictdIndexLine& line : lines) {
    if (dictd_is_metadata(line.headword)) continue;
    if (line.offset > dict_text.size() || line.length > dict_text.size() - line.offset) {
      std::fprintf(stderr, "dictconv: %s: entry \"%s\" lies outside %s\n", index_path.c_str(),
                   line.headword.c_str(), dict_path.c_str());
      return 1;
    }
    if (!seen.insert({line.offset, line.length}).second) continue;
    ++entries;
    FreedictEntry entry;
    if (!freedict_parse_entry(dict_text.substr(line.offset, line.length), entry)) {
      ++unreadable;
      continue;
    }
    for (const std::string& translation : entry.translations)
      add_pair_values(entry.headword, translation, values, tally);
  }

  std::vector<EntryValue> sorted(values.begin(), values.end());
  std::vector<uint8_t> archive;
  if (!archive_encode(sorted, archive) || !archive_write_file(out_path, archive)) {
    std::fprintf(stderr, "dictconv: cannot write %s\n", out_path.c_str());
    return 1;
  }
  std::printf("dictconv: %zu word list entries, %zu pairs", entries, tally.pairs);
  if (unreadable) std::printf(", %zu without a headword", unreadable);
  std::printf("\n");
  for (size_t r = 0; r < tally.dropped.size(); ++r)
    if (tally.dropped[r])
      std::printf("dictconv: dropped %zu %s\n", tally.dropped[r],
                  drop_reason_name(static_cast<DropReason>(r)));
  std::printf("dictconv: %zu entries made, %zu distinct ones stored in %s (%zu bytes)\n",
              tally.values_made,
              sorted.size(), out_path.c_str(), archive.size());
  return 0;
}
