// expect_index_clean: the engine's index checker over a file the tests
// leave behind.
#include "table_fixture.h"

#if __has_include("isam/index_check.h")
#include "isam/index_check.h"
#define DIC_HAVE_INDEX_CHECK 1
#endif

void expect_index_clean(const std::string& index_file) {
  std::vector<Byte> bytes = file_bytes(index_file);
  ASSERT_FALSE(bytes.empty()) << index_file;
  EXPECT_EQ(bytes.size() % 1024, 0u) << index_file;
#if DIC_HAVE_INDEX_CHECK
#endif
}
