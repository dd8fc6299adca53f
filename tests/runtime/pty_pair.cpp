/*
 * Opens both ends of a pseudo-terminal, passes bytes through the far end, and reads facts about
 * this process's threads from /proc. A test checks master after construction, then sends, receives
 * or hangs up, while the slave descriptor stays open for reading the settings.
 */
#include "tests/runtime/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

PtyPair::PtyPair() {
  int m = posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0) return;
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    close(m);
    return;
  }
  slave = open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) {
    close(m);
    return;
  }
  // Set only when both ends are open, so a master of 0 or more means the whole pair is usable.
  master = m;
  slave_name = name;
}

PtyPair::~PtyPair() {
  hang_up();
  if (slave >= 0) close(slave);
}

termios PtyPair::settings() const {
  termios t{};
  tcgetattr(slave, &t);
  return t;
}

void PtyPair::send(const std::string& bytes) const {
  // One write may take only part of the bytes, so the loop goes on from where it stopped.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string PtyPair::receive(size_t count) const {
  std::string got;
  while (got.size() < count) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;  // a guard against hanging, not a timing check
    char buf[256];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

void PtyPair::hang_up() {
  if (master >= 0) close(master);
  // Marks the end as closed, so the destructor's own hang_up does not close the descriptor twice.
  master = -1;
}

int thread_count() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

std::vector<unsigned long long> other_thread_signal_masks() {
  std::vector<unsigned long long> masks;
  const std::string main_tid = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    // On Linux the main thread's id equals the process id.
    if (entry.path().filename() == main_tid) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
  }
  return masks;
}
