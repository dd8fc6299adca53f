// dic_listen.so, which dic serve preloads into dicod: dicod asks the system
// for a queue of 8 connections waiting to be accepted, and a burst of
// clients beyond it is made to try again after a second, then three,
// seven... (the system drops their first packets).  Its listen() gets a
// queue of kQueue instead; nothing else of dicod is touched.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

constexpr int kQueue = 512;

using ListenFunction = int (*)(int, int);

}  // namespace

extern "C" int listen(int fd, int backlog) {
  static const auto next = reinterpret_cast<ListenFunction>(::dlsym(RTLD_NEXT, "listen"));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, backlog < kQueue ? kQueue : backlog);
}
