#include "platform/stdin_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/key_sequences.h"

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

int stdin_read_key(KeyDecoder& decoder) {
  int b = stdin_read_byte();
  if (b < 0) return 0;
  int count = 1;
  decoder.feed(static_cast<unsigned char>(b));
  while (decoder.waiting_for_more()) {
    if (!stdin_input_within(kEscDelayMs) || (b = stdin_read_byte()) < 0) {
      decoder.no_more_bytes();
      break;
    }
    ++count;
    decoder.feed(static_cast<unsigned char>(b));
  }
  return count;
}
