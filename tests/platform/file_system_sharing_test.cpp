// Whether sharing is safe on a file system, from its mount-table entry and,
// for GlusterFS, the client's graph of translators.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_system_sharing.h"

namespace {

// The client graph of a GlusterFS mount as .meta shows it, with the
// performance translators named.
std::string volfile(std::initializer_list<const char*> translators) {
  std::string text = "volume v-client-0\n    type protocol/client\nend-volume\n";
  for (const char* t : translators)
    text += std::string("volume v-") + t + "\n    type performance/" + t + "\n    subvolumes x\nend-volume\n";
  return text;
}

TEST(FileSystemSharing, EachKindIsJudgedByWhatDefeatsTheLocks) {
  struct {
    const char* type;
    const char* source;
    const char* options;
    std::string graph;
    bool safe;
    std::string setting;  // one of the settings asked for, when not safe
  } cases[] = {
      {"ext4", "/dev/vda", "rw,relatime", "", true, ""},
      {"tmpfs", "tmpfs", "rw", "", true, ""},
      {"fuse.sshfs", "host:/x", "rw,user_id=0", "", true, ""},
      // Gluster's defaults: quick-read is loaded.
      {"fuse.glusterfs", "vm:/dicv", "rw", volfile({"write-behind", "open-behind", "quick-read", "md-cache"}), false,
       "gluster volume set dicv performance.quick-read off"},
      {"fuse.glusterfs", "vm:/dicv", "rw", volfile({"write-behind", "open-behind", "md-cache", "io-threads"}), true,
       ""},
      {"fuse.glusterfs", "vm:/dicv", "rw", volfile({"nl-cache"}), false,
       "gluster volume set dicv performance.nl-cache off"},
      {"fuse.glusterfs", "vm:/dicv", "rw", volfile({}), true, ""},
      // No graph to read: not known, so refused.
      {"fuse.glusterfs", "vm:/dicv", "rw", "", false, "gluster volume set dicv performance.quick-read off"},
      {"nfs4", "srv:/export", "rw,vers=4.2,hard,local_lock=none,addr=1", "", true, ""},
      {"nfs", "srv:/export", "rw,vers=3,nolock,local_lock=all", "", false, "mount without nolock, with local_lock=none"},
      {"nfs4", "srv:/export", "rw,local_lock=posix", "", false, "mount without nolock, with local_lock=none"},
      {"cifs", "//srv/share", "rw,cache=strict,vers=3.1.1", "", true, ""},
      {"cifs", "//srv/share", "rw,cache=loose", "", false, "mount with cache=strict"},
      {"smb3", "//srv/share", "rw,nobrl,cache=strict", "", false, "mount without nobrl"},
  };
  for (const auto& c : cases) {
    const FileSystemSharing r = file_system_sharing_of(c.type, c.source, c.options, c.graph);
    SCOPED_TRACE(std::string(c.type) + " " + c.options);
    EXPECT_EQ(r.safe, c.safe) << r.problem;
    EXPECT_FALSE(r.checked.empty());
    if (c.safe) {
      EXPECT_TRUE(r.problem.empty()) << r.problem;
      EXPECT_TRUE(r.settings.empty());
    } else {
      EXPECT_FALSE(r.problem.empty());
      bool asked = false;
      for (const std::string& s : r.settings) asked = asked || s == c.setting;
      EXPECT_TRUE(asked) << c.setting;
    }
  }
}

TEST(FileSystemSharing, ALocalDirectoryIsSafe) {
  const FileSystemSharing r = file_system_sharing("/tmp");
  EXPECT_FALSE(r.type.empty());
  EXPECT_FALSE(r.mount_point.empty());
  if (r.type.rfind("fuse", 0) != 0 && r.type.rfind("nfs", 0) != 0 && r.type != "cifs") {
    EXPECT_TRUE(r.safe) << r.problem;
  }
}

}  // namespace
