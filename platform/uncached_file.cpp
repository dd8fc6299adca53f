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
#include <memory>

namespace {

constexpr long kFuseMagic = 0x65735546;  // every FUSE file system
constexpr std::size_t kAlign = 4096;      // O_DIRECT alignment that serves every file system
constexpr std::size_t kProbe = 64 * 1024;  // bytes read at once when looking for the end

bool g_simulate = false;
int g_env = -1;  // DIC_TEST_BYPASS_CACHE, read once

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

}  // namespace

void uncached_simulate(bool on) { g_simulate = on; }

// The UncachedFile of the handle's object, or under the wrappers above it.
UncachedFile* uncached_of(FileHandle file) {
  for (File* f = &file_object(file);;) {
    if (auto* u = dynamic_cast<UncachedFile*>(f)) return u;
    auto* w = dynamic_cast<FileWrapper*>(f);
    if (w == nullptr) return nullptr;
    f = &w->inner();
  }
}

bool file_bypass_client_cache(FileHandle file) {
  if (file < 0) return false;
  if (uncached_of(file) != nullptr) return true;
  if (!forced() && !needs_bypass(file)) return false;
  file_swap_object(file, std::make_unique<UncachedFile>(file_swap_object(file, nullptr)));
  return true;
}

bool file_bypasses_client_cache(FileHandle file) { return file >= 0 && uncached_of(file) != nullptr; }

UncachedFile::UncachedFile(std::unique_ptr<File> inner) : FileWrapper(std::move(inner)) {
  // The same file again, through the descriptor's own name, so that a
  // rename meanwhile cannot make it another.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor());
  file_count_system_call();
  direct_ = ::open(self, O_RDONLY | O_DIRECT | O_CLOEXEC);
  read_fd_ = direct_ >= 0 ? direct_ : descriptor();
}

UncachedFile::~UncachedFile() {
  if (direct_ >= 0) ::close(direct_);
}

// One aligned read into the bounce buffer, retried on EINTR.  A direct
// descriptor that refuses the alignment (EINVAL) is given up for the
// file's own.
long UncachedFile::direct_read(std::size_t size, std::int64_t offset) {
  for (;;) {
    file_count_system_call();
    const ssize_t n = ::pread(read_fd_, g_bounce.bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && direct_ >= 0 && read_fd_ == direct_) {
      ::close(direct_);
      direct_ = -1;
      read_fd_ = descriptor();
      continue;
    }
    return n < 0 ? -errno : static_cast<long>(n);
  }
}

void UncachedFile::push() {
  if (!dirty_) return;
  file_count_system_call();
  while (::fdatasync(descriptor()) != 0 && errno == EINTR) {}
  dirty_ = false;
}

long UncachedFile::pread(void* buffer, std::size_t size, std::int64_t offset) {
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
    const long n = direct_read(want, start);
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

std::int64_t UncachedFile::length() {
  if (!g_bounce.reserve(kProbe)) return -ENOMEM;
  // From the block that held the last byte found: a file that ends there
  // or later reads at least one byte, one that got shorter reads none.
  std::int64_t at = known_end_ > 0 ? round_down(known_end_ - 1) : 0;
  for (;;) {
    const long n = direct_read(kProbe, at);
    if (n < 0) return n;
    if (n == 0 && at > 0) {
      at = 0;  // shorter than it was: look again from the start
      known_end_ = 0;
      continue;
    }
    if (static_cast<std::size_t>(n) < kProbe) {
      known_end_ = at + n;
      return known_end_;
    }
    at += n;
  }
}

long UncachedFile::pwrite(const void* buffer, std::size_t size, std::int64_t offset) {
  const long n = FileWrapper::pwrite(buffer, size, offset);
  if (n > 0) {
    dirty_ = true;
    if (offset + n > known_end_) known_end_ = offset + n;
  }
  return n;
}

int UncachedFile::truncate(std::int64_t length) {
  const int r = FileWrapper::truncate(length);
  if (r == 0) {
    dirty_ = true;
    known_end_ = length;
  }
  return r;
}

void UncachedFile::lock_taken() {
  // Only the modification time: the answer carries every attribute as the
  // server has it.  A user who may not set it reads on with what the
  // client holds.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  file_count_system_call();
  (void)::futimens(descriptor(), times);
}

int UncachedFile::close() {
  push();
  if (direct_ >= 0) ::close(direct_);
  direct_ = -1;
  return FileWrapper::close();
}
