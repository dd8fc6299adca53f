/* A preloaded library that makes chosen writes, syncs and renames of files
 * under one directory fail, for the tests that show what a program does
 * when the disk is full or gives an I/O error.
 *
 *   IO_FAULT_DIR    the directory (an absolute path); only files under it
 *                   count and fail
 *   IO_FAULT_OPS    which calls count: a comma list of write (write,
 *                   pwrite, writev, pwritev), sync (fsync, fdatasync),
 *                   rename (rename, renameat, renameat2), sendfile
 *                   (sendfile, copy_file_range); default all of them
 *   IO_FAULT_AT     the number (1, 2, ...) of the counted call that fails;
 *                   0 or unset: none fails, they are only counted
 *   IO_FAULT_ERRNO  EIO (default) or ENOSPC; KILL: the program kills
 *                   itself with SIGKILL instead of making that call, for a
 *                   kill at every step of a change
 *   IO_FAULT_MODE   once (default): only call number IO_FAULT_AT fails;
 *                   always: it and every counted call after it
 *   IO_FAULT_COUNT  a file that receives the number of counted calls when
 *                   the program ends (written at exit and after each call),
 *                   so that a driver knows how far to go
 *
 * A sync of a directory under IO_FAULT_DIR counts as a sync.  The calls of
 * the library itself go straight to the system.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kWrite = 1, kSync = 2, kRename = 4, kSendfile = 8 };

static int g_ready;
static char g_dir[PATH_MAX];
static size_t g_dir_length;
static unsigned g_ops = kWrite | kSync | kRename | kSendfile;
static long g_at;
static int g_errno = EIO;
static int g_always;
static int g_kill;
static const char* g_count_file;
static long g_count;

static void setup(void) {
  if (g_ready) return;
  g_ready = 1;
  const char* dir = getenv("IO_FAULT_DIR");
  if (dir != NULL && dir[0] == '/') {
    char real[PATH_MAX];
    if (realpath(dir, real) != NULL) dir = real;
    snprintf(g_dir, sizeof g_dir, "%s", dir);
    g_dir_length = strlen(g_dir);
    while (g_dir_length > 1 && g_dir[g_dir_length - 1] == '/') g_dir[--g_dir_length] = '\0';
  }
  const char* ops = getenv("IO_FAULT_OPS");
  if (ops != NULL && ops[0] != '\0') {
    g_ops = 0;
    if (strstr(ops, "write")) g_ops |= kWrite;
    if (strstr(ops, "sync")) g_ops |= kSync;
    if (strstr(ops, "rename")) g_ops |= kRename;
    if (strstr(ops, "sendfile")) g_ops |= kSendfile;
  }
  const char* at = getenv("IO_FAULT_AT");
  if (at != NULL) g_at = strtol(at, NULL, 10);
  const char* e = getenv("IO_FAULT_ERRNO");
  if (e != NULL && strcmp(e, "ENOSPC") == 0) g_errno = ENOSPC;
  if (e != NULL && strcmp(e, "KILL") == 0) g_kill = 1;
  const char* mode = getenv("IO_FAULT_MODE");
  g_always = mode != NULL && strcmp(mode, "always") == 0;
  g_count_file = getenv("IO_FAULT_COUNT");
}

static int under_dir(const char* path) {
  if (g_dir_length == 0 || path == NULL) return 0;
  return strncmp(path, g_dir, g_dir_length) == 0 && (path[g_dir_length] == '/' || path[g_dir_length] == '\0');
}

static int fd_under_dir(int fd) {
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return under_dir(path);
}

static int path_under_dir(int dirfd, const char* path) {
  if (path == NULL) return 0;
  char full[PATH_MAX];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (getcwd(base, sizeof base) == NULL) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      ssize_t n = readlink(link, base, sizeof base - 1);
      if (n <= 0) return 0;
      base[n] = '\0';
    }
    snprintf(full, sizeof full, "%s/%s", base, path);
  }
  /* The directory part resolved, so that a link in the path above the
     directory still counts. */
  char* slash = strrchr(full, '/');
  if (slash == NULL) return 0;
  *slash = '\0';
  char real[PATH_MAX];
  if (realpath(full[0] ? full : "/", real) == NULL) return 0;
  return under_dir(real);
}

static void write_count(void) {
  if (g_count_file == NULL) return;
  int fd = (int)syscall(SYS_openat, AT_FDCWD, g_count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[32];
  int n = snprintf(text, sizeof text, "%ld\n", g_count);
  (void)!syscall(SYS_write, fd, text, (size_t)n);
  syscall(SYS_close, fd);
}

/* Counts one call of kind op on a file under the directory; true when it
   is to fail. */
static int should_fail(unsigned op) {
  if ((g_ops & op) == 0) return 0;
  ++g_count;
  write_count();
  if (g_at <= 0) return 0;
  const int hit = g_always ? g_count >= g_at : g_count == g_at;
  if (hit && g_kill) raise(SIGKILL);
  return hit;
}

#define NEXT(name)                         \
  static __typeof__(&name) next_##name;    \
  if (next_##name == NULL) next_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

#define FAIL_FD(fd, op, value)                          \
  do {                                                  \
    setup();                                            \
    if (fd_under_dir(fd) && should_fail(op)) {          \
      errno = g_errno;                                  \
      return value;                                     \
    }                                                   \
  } while (0)

ssize_t write(int fd, const void* buf, size_t count) {
  NEXT(write);
  FAIL_FD(fd, kWrite, -1);
  return next_write(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  NEXT(pwrite);
  FAIL_FD(fd, kWrite, -1);
  return next_pwrite(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  NEXT(pwrite64);
  FAIL_FD(fd, kWrite, -1);
  return next_pwrite64(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int n) {
  NEXT(writev);
  FAIL_FD(fd, kWrite, -1);
  return next_writev(fd, iov, n);
}

ssize_t pwritev(int fd, const struct iovec* iov, int n, off_t offset) {
  NEXT(pwritev);
  FAIL_FD(fd, kWrite, -1);
  return next_pwritev(fd, iov, n, offset);
}

int fsync(int fd) {
  NEXT(fsync);
  FAIL_FD(fd, kSync, -1);
  return next_fsync(fd);
}

int fdatasync(int fd) {
  NEXT(fdatasync);
  FAIL_FD(fd, kSync, -1);
  return next_fdatasync(fd);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
  NEXT(sendfile);
  FAIL_FD(out, kSendfile, -1);
  return next_sendfile(out, in, offset, count);
}

ssize_t sendfile64(int out, int in, off_t* offset, size_t count) {
  NEXT(sendfile64);
  FAIL_FD(out, kSendfile, -1);
  return next_sendfile64(out, in, offset, count);
}

ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t count, unsigned flags) {
  NEXT(copy_file_range);
  FAIL_FD(out, kSendfile, -1);
  return next_copy_file_range(in, in_offset, out, out_offset, count, flags);
}

#define FAIL_PATH(dirfd, path)                                        \
  do {                                                                \
    setup();                                                          \
    if (path_under_dir(dirfd, path) && should_fail(kRename)) {        \
      errno = g_errno;                                                \
      return -1;                                                      \
    }                                                                 \
  } while (0)

int rename(const char* from, const char* to) {
  NEXT(rename);
  FAIL_PATH(AT_FDCWD, to);
  return next_rename(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  NEXT(renameat);
  FAIL_PATH(to_dir, to);
  return next_renameat(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  NEXT(renameat2);
  FAIL_PATH(to_dir, to);
  return next_renameat2(from_dir, from, to_dir, to, flags);
}

__attribute__((destructor)) static void at_end(void) { write_count(); }
