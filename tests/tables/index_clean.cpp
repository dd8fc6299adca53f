// expect_index_clean: the engine's index checker over a file the tests
// leave behind.
#include "isam/index_check.h"
#include "table_fixture.h"

void expect_index_clean(const std::string& index_file) {
  isam::IndexCheckReport report = isam::index_check_file(index_file.c_str());
  std::string problems;
  for (const isam::IndexProblem& p : report.problems)
    problems += "node " + std::to_string(p.node) + ": " + p.text + "\n";
  EXPECT_TRUE(report.clean()) << index_file << "\n" << problems;
}
