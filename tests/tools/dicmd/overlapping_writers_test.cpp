// Writing commands that overlap on one dictionary: loops of one-pair
// imports side by side, and a loop of repairs beside a loop of imports,
// each command waiting for the others.  Every one of them replaces the
// dictionary with a new pair of files, so a command that waited for the
// lock of an index that was renamed away meanwhile, or that deleted the
// working files of another, would lose entries or store them twice.
// Afterwards the dictionary holds what it held plus every pair added, each
// entry once, and checks sound.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dicmd_fixture.h"

using namespace dicmd_test;

namespace {

// The letters of a number, so that the words are headwords ("PQ0ABC").
std::string letters_of(int n, int width) {
  std::string out(width, 'A');
  for (int i = width - 1; i >= 0; --i, n /= 10) out[i] = static_cast<char>('A' + n % 10);
  return out;
}

// Every line of the export, with how often it comes.
std::map<std::string, int> export_lines(const std::filesystem::path& home) {
  const Outcome o = dicmd(home, {"export"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::map<std::string, int> lines;
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);) ++lines[line];
  return lines;
}

struct Overlap {
  const char* name;
  int import_loops;
  int repair_loops;
};

class OverlappingWriters : public testing::TestWithParam<Overlap> {};

TEST_P(OverlappingWriters, KeepEveryEntryOnceAndTheDictionaryChecksSound) {
  const Overlap& c = GetParam();
  // Enough rounds that, with one command taking the renamed-away index for
  // the dictionary, some round of each loop overlaps another's renames.
  constexpr int kRounds = 40;
  constexpr int kBasePairs = 1500;
  ScratchDir dir;
  const std::filesystem::path home = dir.path() / "home";
  std::filesystem::create_directories(home);
  std::string base;
  for (int i = 0; i < kBasePairs; ++i) base += "MA" + letters_of(i, 4) + "\tMB" + letters_of(i, 4) + "\n";
  write_file(dir.file("base.tsv"), base);
  ASSERT_EQ(dicmd(home, {"import", "--empty", dir.file("base.tsv")}).status, 0);
  const size_t before = export_lines(home).size();
  ASSERT_EQ(before, 2u * kBasePairs);

  // Each loop a shell of its own in the background; the test waits for all.
  const std::string dicmd_bin = bin_path("dicmd");
  const std::string env = "cd '" + home.string() + "' && DIC_HOME='" + home.string() + "' ";
  std::string script;
  for (int j = 0; j < c.import_loops; ++j) {
    const std::string input = dir.file("pair" + std::to_string(j) + ".tsv");
    script += "(for i in $(seq 0 " + std::to_string(kRounds - 1) + "); do printf 'PQ" + std::to_string(j) +
              "%04d\\tRQ" + std::to_string(j) + "%04d\\n' $i $i | tr 0-9 A-J >'" + input + "'; " + env + "'" +
              dicmd_bin + "' import --wait 60 '" + input + "' || echo failed; done >'" +
              dir.file("loop" + std::to_string(j)) + "' 2>&1) & ";
  }
  for (int j = 0; j < c.repair_loops; ++j)
    script += "(for i in $(seq 1 " + std::to_string(kRounds) + "); do " + env + "'" + dicmd_bin +
              "' repair --wait 60 >/dev/null || echo failed; done >'" + dir.file("repairs" + std::to_string(j)) +
              "' 2>&1) & ";
  script += "wait";
  write_file(dir.file("loops.sh"), script + "\n");
  ASSERT_EQ(std::system(("/bin/bash '" + dir.file("loops.sh") + "'").c_str()), 0);
  for (int j = 0; j < c.import_loops; ++j)
    EXPECT_EQ(read_file(dir.file("loop" + std::to_string(j))).find("failed"), std::string::npos)
        << read_file(dir.file("loop" + std::to_string(j)));
  for (int j = 0; j < c.repair_loops; ++j)
    EXPECT_EQ(read_file(dir.file("repairs" + std::to_string(j))).find("failed"), std::string::npos)
        << read_file(dir.file("repairs" + std::to_string(j)));

  const Outcome check = dicmd(home, {"check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::map<std::string, int> lines = export_lines(home);
  EXPECT_EQ(lines.size(), before + 2u * kRounds * c.import_loops);
  for (const auto& [line, count] : lines) EXPECT_EQ(count, 1) << "stored " << count << " times: " << line;
  for (int j = 0; j < c.import_loops; ++j) {
    for (int i = 0; i < kRounds; ++i) {
      const std::string a = "PQ" + letters_of(j, 1) + letters_of(i, 4), b = "RQ" + letters_of(j, 1) + letters_of(i, 4);
      EXPECT_EQ(lines.count("spa-ast\t" + a + "\t" + b), 1u) << a;
      EXPECT_EQ(lines.count("ast-spa\t" + b + "\t" + a), 1u) << b;
    }
  }
  for (int i = 0; i < kBasePairs; i += 97)
    EXPECT_EQ(lines.count("spa-ast\tMA" + letters_of(i, 4) + "\tMB" + letters_of(i, 4)), 1u) << i;
}

const Overlap kOverlaps[] = {
    {"ThreeImportLoops", 3, 0},
    {"RepairsBesideImports", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Loops, OverlappingWriters, testing::ValuesIn(kOverlaps),
                         [](const testing::TestParamInfo<Overlap>& info) { return std::string(info.param.name); });

}  // namespace
