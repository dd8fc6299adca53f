// Reads and lengths that bypass a network client's cache (see the header).
#include "platform/uncached_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr long kFuseMagic = 0x65735546;  // every FUSE file system
constexpr std::size_t kAlign = 4096;      // O_DIRECT alignment that serves every file system
constexpr std::size_t kProbe = 64 * 1024;  // bytes read at once when looking for the end

struct Marked {
  bool on = false;
  int direct = -1;            // O_DIRECT descriptor of the same file, or -1
  int read_fd = -1;           // the descriptor reads go through: direct, else the file's own
  bool dirty = false;         // written since the last push
  std::int64_t known_end = 0; // the length last found: where the next search starts
};

std::vector<Marked> g_marked;  // by descriptor number
bool g_simulate = false;
int g_env = -1;  // DIC_TEST_BYPASS_CACHE, read once

Marked* marked(FileHandle file) {
  if (file < 0 || static_cast<std::size_t>(file) >= g_marked.size()) return nullptr;
  Marked& m = g_marked[static_cast<std::size_t>(file)];
  return m.on ? &m : nullptr;
}

bool forced() {
  if (g_env < 0) {
    const char* v = std::getenv("DIC_TEST_BYPASS_CACHE");
    g_env = v != nullptr && std::strcmp(v, "1") == 0 ? 1 : 0;
  }
  return g_simulate || g_env == 1;
}

bool needs_bypass(FileHandle file) {
  struct statfs fs {};
  file_count_system_call();
  if (::fstatfs(file, &fs) != 0) return false;
  return static_cast<long>(fs.f_type) == kFuseMagic;
}

// One buffer, aligned for O_DIRECT, grown as reads need.
struct Bounce {
  void* bytes = nullptr;
  std::size_t size = 0;
  bool reserve(std::size_t n) {
    if (n <= size) return true;
    void* grown = nullptr;
    if (::posix_memalign(&grown, kAlign, n) != 0) return false;
    std::free(bytes);
    bytes = grown;
    size = n;
    return true;
  }
} g_bounce;

std::int64_t round_down(std::int64_t v) { return v / static_cast<std::int64_t>(kAlign) * static_cast<std::int64_t>(kAlign); }

// One aligned read into the bounce buffer, retried on EINTR.  A direct
// descriptor that refuses the alignment (EINVAL) is given up for the
// file's own.
long direct_read(Marked& m, std::size_t size, std::int64_t offset) {
  for (;;) {
    file_count_system_call();
    const ssize_t n = ::pread(m.read_fd, g_bounce.bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && m.direct >= 0 && m.read_fd == m.direct) {
      ::close(m.direct);
      m.direct = -1;
      m.read_fd = static_cast<int>(&m - g_marked.data());
      continue;
    }
    return n < 0 ? -errno : static_cast<long>(n);
  }
}

void push(FileHandle file, Marked& m) {
  if (!m.dirty) return;
  file_count_system_call();
  while (::fdatasync(file) != 0 && errno == EINTR) {}
  m.dirty = false;
}

}  // namespace

void uncached_simulate(bool on) { g_simulate = on; }

bool file_bypass_client_cache(FileHandle file) {
  if (file < 0) return false;
  if (!forced() && !needs_bypass(file)) return false;
  if (static_cast<std::size_t>(file) >= g_marked.size()) g_marked.resize(static_cast<std::size_t>(file) + 1);
  Marked& m = g_marked[static_cast<std::size_t>(file)];
  if (m.direct >= 0) ::close(m.direct);
  m = Marked{};
  // The same file again, through the descriptor's own name, so that a
  // rename meanwhile cannot make it another.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
  file_count_system_call();
  m.direct = ::open(self, O_RDONLY | O_DIRECT | O_CLOEXEC);
  m.read_fd = m.direct >= 0 ? m.direct : file;
  m.on = true;
  return true;
}

bool file_bypasses_client_cache(FileHandle file) { return marked(file) != nullptr; }

long uncached_pread(FileHandle file, void* buffer, std::size_t size, std::int64_t offset) {
  Marked* m = marked(file);
  if (m == nullptr) return -EBADF;
  if (offset < 0) return -EINVAL;
  char* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    const std::int64_t start = round_down(at);
    std::size_t want = static_cast<std::size_t>(at - start) + (size - done);
    want = (want + kAlign - 1) / kAlign * kAlign;
    if (want > (std::size_t{1} << 20)) want = std::size_t{1} << 20;
    if (!g_bounce.reserve(want)) return done > 0 ? static_cast<long>(done) : -ENOMEM;
    const long n = direct_read(*m, want, start);
    if (n < 0) return done > 0 ? static_cast<long>(done) : n;
    const std::int64_t skip = at - start;
    if (n <= skip) break;  // the file ends before
    std::size_t take = static_cast<std::size_t>(n - skip);
    if (take > size - done) take = size - done;
    std::memcpy(out + done, static_cast<char*>(g_bounce.bytes) + skip, take);
    done += take;
    if (static_cast<std::size_t>(n) < want) break;  // the end of the file
  }
  return static_cast<long>(done);
}

std::int64_t uncached_length(FileHandle file) {
  Marked* m = marked(file);
  if (m == nullptr) return -EBADF;
  if (!g_bounce.reserve(kProbe)) return -ENOMEM;
  // From the block that held the last byte found: a file that ends there
  // or later reads at least one byte, one that got shorter reads none.
  std::int64_t at = m->known_end > 0 ? round_down(m->known_end - 1) : 0;
  for (;;) {
    const long n = direct_read(*m, kProbe, at);
    if (n < 0) return n;
    if (n == 0 && at > 0) {
      at = 0;  // shorter than it was: look again from the start
      m->known_end = 0;
      continue;
    }
    if (static_cast<std::size_t>(n) < kProbe) {
      m->known_end = at + n;
      return m->known_end;
    }
    at += n;
  }
}

void uncached_written(FileHandle file, std::int64_t end) {
  if (Marked* m = marked(file)) {
    m->dirty = true;
    if (end > m->known_end) m->known_end = end;
  }
}

void uncached_truncated(FileHandle file, std::int64_t length) {
  if (Marked* m = marked(file)) {
    m->dirty = true;
    m->known_end = length;
  }
}

void uncached_after_lock(FileHandle file) {
  if (marked(file) == nullptr) return;
  // Only the modification time: the answer carries every attribute as the
  // server has it.  A user who may not set it reads on with what the
  // client holds.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  file_count_system_call();
  (void)::futimens(file, times);
}

void uncached_before_unlock(FileHandle file) {
  if (Marked* m = marked(file)) push(file, *m);
}

void uncached_forget(FileHandle file) {
  Marked* m = marked(file);
  if (m == nullptr) return;
  push(file, *m);
  if (m->direct >= 0) ::close(m->direct);
  *m = Marked{};
}
