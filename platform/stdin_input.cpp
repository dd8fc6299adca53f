#include "platform/stdin_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool stdin_input_within(int milliseconds) {
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, milliseconds);
  } while (r < 0 && errno == EINTR);
  // A pipe whose writer has gone shows only a hang-up: the read then finds
  // the end of the input.
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int stdin_read_byte() {
  unsigned char c;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}
