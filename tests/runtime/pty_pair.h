// A pseudo-terminal pair standing for a serial port in tests: the slave side
// is the "port" the program opens, the master side is the far end of the
// cable.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

struct PtyPair {
  int master = -1;
  int slave = -1;  // kept open by the test, for tcgetattr
  std::string slave_name;

  PtyPair();   // on failure master stays -1
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  termios settings() const;         // tcgetattr on the slave side
  void send(const std::string& bytes) const;   // from the far end
  std::string receive(size_t count) const;     // at the far end, waits for count bytes
  void hang_up();                   // the far end goes away
};

// Number of threads of this process.
int thread_count();

// Blocked-signal masks (bit n-1 for signal n) of this process's threads
// other than the main one.
std::vector<unsigned long long> other_thread_signal_masks();
