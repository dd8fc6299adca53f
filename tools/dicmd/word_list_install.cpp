// Installing the word list before a writing command.
#include "tools/dicmd/word_list_install.h"

#include <unistd.h>

#include <cstdio>

#include "platform/environment.h"
#include "platform/process.h"
#include "tables/table_replace.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/dictionary_writer.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"

// One file without the other counts as a dictionary here, so a half-present one is not taken for
// an empty directory.
bool dictionary_absent() {
  return !dictionary_data_present() && !dictionary_index_present() && !table_replace_marked(kWorkTableName);
}

void install_word_list(const std::string& instead) {
  const std::string tail = instead.empty() ? std::string() : "; " + instead;
  const std::string dir = process_own_directory();
  std::string archive;
  // The first readable archive wins, the one beside the program before the one under share.
  for (const std::string& candidate : {dir + "/dic.cmp", dir + "/../share/dic/dic.cmp"})
    if (archive.empty() && ::access(candidate.c_str(), R_OK) == 0) archive = candidate;
  if (archive.empty())
    fail(kExitFailed,
         "there is no dictionary here, and no word list (dic.cmp) beside " + dir + " to install first" + tail);
  const char* path = env_get("PATH");
  // With the program's own directory in front, the bare name descom finds the installer there
  // before one elsewhere on the path.
  env_set("PATH", (dir + ":" + (path != nullptr ? path : "")).c_str());
  const char* const arguments[] = {archive.c_str(), nullptr};
  // Output still in the buffer is written now, so that it comes ahead of what the installer
  // prints.
  std::fflush(stdout);
  const int status = process_start_program("descom", arguments);
  // 2: another installer was first, which is as good.
  if (status != 0 && status != 2)
    fail(kExitFailed, "installing the word list first failed (descom ended with " + std::to_string(status) + ")" +
                          tail);
}
