// PATH split, join and search.
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An empty PATH element stands for the working directory and comes back as ".", and a trailing
// colon counts as one more empty element, so "/a::/b:" gives four entries. An empty string is one
// empty element, while a null pointer yields no entries at all.
TEST(Environment, SplitAndJoin) {
  using V = std::vector<std::string>;
  EXPECT_EQ(env_path_split("/bin:/usr/bin"), (V{"/bin", "/usr/bin"}));
  EXPECT_EQ(env_path_split("/a::/b:"), (V{"/a", ".", "/b", "."}));
  EXPECT_EQ(env_path_split(""), (V{"."}));
  EXPECT_EQ(env_path_split(nullptr), V{});
  EXPECT_EQ(env_path_join("/usr/bin", "DIC.PAN"), "/usr/bin/DIC.PAN");
  EXPECT_EQ(env_path_join("/usr/bin/", "DIC.PAN"), "/usr/bin/DIC.PAN");
}

TEST(Environment, NamesWithSeparatorsAreNotSearched) {
  for (const char* name : {"a/b", "a\\b", "C:X", "", "/abs"}) EXPECT_FALSE(env_name_searchable(name)) << name;
  EXPECT_TRUE(env_name_searchable("DIC.PAN"));
  // The predicate accepts every path, so the empty result can only come from the name being
  // refused for its slash.
  EXPECT_EQ(env_path_search("sub/DIC.PAN", [](const std::string&) { return true; }), "");
}

TEST(Environment, SearchFindsTheFirstDirectoryHoldingTheFile) {
  // mkdtemp overwrites the X's in place, so these must be writable arrays.
  char a[] = "/tmp/dic_env_a_XXXXXX";
  char b[] = "/tmp/dic_env_b_XXXXXX";
  ASSERT_NE(mkdtemp(a), nullptr);
  ASSERT_NE(mkdtemp(b), nullptr);
  std::string in_b = std::string(b) + "/DIC.PAN";
  std::fclose(std::fopen(in_b.c_str(), "w"));
  std::string dir_in_a = std::string(a) + "/DIC.PAN";
  mkdir(dir_in_a.c_str(), 0700);  // a directory of that name is not the file
  const char* old = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("PATH", (std::string(a) + ":" + b).c_str(), 1);
  EXPECT_EQ(env_path_search("DIC.PAN"), in_b);
  EXPECT_EQ(env_path_search("MISSING"), "");
  setenv("PATH", saved.c_str(), 1);
  // rmdir removes only empty directories, so their contents go first.
  std::remove(in_b.c_str());
  rmdir(dir_in_a.c_str());
  rmdir(a);
  rmdir(b);
}

}  // namespace
