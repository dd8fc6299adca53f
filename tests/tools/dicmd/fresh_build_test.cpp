// A build configured once in an empty directory compiles the same
// definitions as one configured again: every folder sees the settings the
// top level makes, whatever order the folders are read in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/installer_files.h"

namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The DEFINES line of the build statement that compiles source (a path
// ending), or "" when build.ninja has none.
std::string defines_of(const std::string& ninja, const std::string& source) {
  const size_t at = ninja.find(source + ".o: ");
  if (at == std::string::npos) return "";
  const size_t defines = ninja.find("  DEFINES = ", at);
  if (defines == std::string::npos) return "";
  return ninja.substr(defines, ninja.find('\n', defines) - defines);
}

TEST(FreshBuild, ExportReadsTheWordListFolderOfTheFirstConfigure) {
  const installer_test::ScratchDir build;
  const std::string command = "cmake -S '" DIC_SOURCE_DIR "' -B '" + build.path().string() +
                              "' -G Ninja -DDIC_BENCH=OFF -DBUILD_TESTING=OFF >'" + build.file("configure.out") +
                              "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << file_text(build.file("configure.out"));
  const std::string ninja = file_text(build.file("build.ninja"));
  const std::string defines = defines_of(ninja, "headword_spellings.cpp");
  ASSERT_NE(defines, "") << "no build statement of headword_spellings.cpp";
  EXPECT_NE(defines.find("-DDIC_FREEDICT_DIR=\\\"/usr/share/dictd\\\""), std::string::npos) << defines;
}

}  // namespace
