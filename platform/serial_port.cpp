// Serial port on a Linux terminal device: termios for the line, a reader
// thread woken by poll for the receive side, a self-pipe to stop it.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

struct SpeedEntry {
  int baud;
  speed_t speed;
};

// The UART's clock gives at most 115200 baud (divisor 1), so faster termios
// speeds are not offered.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},
    {150, B150},     {200, B200},     {300, B300},     {600, B600},
    {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
    {115200, B115200},
};

constexpr tcflag_t kSizeFlags[] = {CS5, CS6, CS7, CS8};

struct OpenPort {
  int fd = -1;
  termios saved{};      // settings to put back on close
  int wake[2] = {-1, -1};  // writing to wake[1] ends the reader
  std::thread reader;
};

OpenPort port;

const SpeedEntry* find_speed(int baud) {
  for (const SpeedEntry& e : kSpeeds)
    if (e.baud == baud) return &e;
  return nullptr;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Runs until something is written to wake_fd.  A device that hangs up or
// fails is no longer polled, so a vanished line does not spin the thread.
void reader_loop(int fd, int wake_fd, void (*on_byte)(unsigned char)) {
  pollfd fds[2] = {{wake_fd, POLLIN, 0}, {fd, POLLIN, 0}};
  nfds_t watched = 2;
  for (;;) {
    int r = ::poll(fds, watched, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (watched < 2 || fds[1].revents == 0) continue;
    if (fds[1].revents & POLLIN) {
      unsigned char buf[256];
      ssize_t got = ::read(fd, buf, sizeof buf);
      if (got > 0) {
        for (ssize_t i = 0; i < got; ++i) on_byte(buf[i]);
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    }
    watched = 1;
  }
}

}  // namespace

std::string serial_port_device(int port_index) {
  const char* name = std::getenv(port_index == 0 ? "DIC_COM1" : "DIC_COM2");
  if (name != nullptr && name[0] != '\0') return name;
  return port_index == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

bool serial_port_speed_known(int baud) { return find_speed(baud) != nullptr; }

unsigned long serial_port_cflag(const SerialLine& line) {
  tcflag_t flags = 0;
  int size = line.data_bits < 5 ? 5 : line.data_bits > 8 ? 8 : line.data_bits;
  flags |= kSizeFlags[size - 5];
  if (line.stop_bits >= 2) flags |= CSTOPB;
  switch (line.parity) {
    case SerialParity::none: break;
    case SerialParity::even: flags |= PARENB; break;
    case SerialParity::odd: flags |= PARENB | PARODD; break;
    case SerialParity::mark: flags |= PARENB | CMSPAR | PARODD; break;
    case SerialParity::space: flags |= PARENB | CMSPAR; break;
  }
  return flags;
}

bool serial_port_open(int port_index, const SerialLine& line) {
  serial_port_close();
  const SpeedEntry* speed = find_speed(line.baud);
  if (speed == nullptr) return false;

  std::string device = serial_port_device(port_index);
  // Non-blocking, so that opening does not wait for a carrier and the
  // reader never blocks in read once asked to stop.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return false;
  }

  termios t = saved;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= static_cast<tcflag_t>(serial_port_cflag(line)) | CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed->speed) != 0 || ::cfsetospeed(&t, speed->speed) != 0 ||
      ::tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    return false;
  }
  // DTR and RTS up; devices without modem lines (pseudo-terminals) refuse,
  // which is harmless.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &lines);

  port.fd = fd;
  port.saved = saved;
  return true;
}

bool serial_port_start(void (*on_byte)(unsigned char)) {
  if (port.fd < 0 || on_byte == nullptr) return false;
  if (port.reader.joinable()) return true;
  if (::pipe2(port.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    port.wake[0] = port.wake[1] = -1;
    return false;
  }
  // The reader starts with every signal blocked, so that signals meant for
  // the program (user break, window size) keep going to the main thread.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = true;
  try {
    port.reader = std::thread(reader_loop, port.fd, port.wake[0], on_byte);
  } catch (...) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!started) {
    close_fd(port.wake[0]);
    close_fd(port.wake[1]);
  }
  return started;
}

void serial_port_close() {
  if (port.reader.joinable()) {
    const unsigned char stop = 1;
    ssize_t put;
    do {
      put = ::write(port.wake[1], &stop, 1);
    } while (put < 0 && errno == EINTR);
    port.reader.join();
  }
  close_fd(port.wake[0]);
  close_fd(port.wake[1]);
  if (port.fd >= 0) {
    (void)::tcsetattr(port.fd, TCSANOW, &port.saved);
    close_fd(port.fd);
  }
}

void serial_port_write(unsigned char c) {
  if (port.fd < 0) return;
  for (;;) {
    ssize_t put = ::write(port.fd, &c, 1);
    if (put == 1) return;
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      // The transmitter is busy: wait until the device takes more.
      pollfd p{port.fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
      continue;
    }
    return;
  }
}
