// One crash run: a child process inserts keys into a fresh index file and
// is killed with SIGKILL at a chosen moment or point of its progress; the
// file is then checked and searched for every key whose insertion had
// returned. Shared by the crash
// test and the crash measurement in bench/isam.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "isam/index_check.h"
#include "isam/isam.h"
#include "platform/files.h"

namespace crash {

// Dictionary-like keys: 17-36 characters, many sharing long prefixes.
inline std::vector<std::string> dictionary_keys(int n, unsigned start) {
  std::mt19937 rng(start);
  static const char* stems[] = {"EABANDONAR", "EABRAZAR", "ECASA", "ECASAMIENTO", "IABELLUGAR", "IACABAR",
                                "ICASA", "ICASTIELLU", "EZAPATO", "IXENTE"};
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string k = stems[rng() % 10];
    std::size_t len = 17 + rng() % 20;
    while (k.size() + 6 < len) k += static_cast<char>('A' + rng() % 26);
    char tail[16];
    std::snprintf(tail, sizeof tail, "%06d", i);  // unique, and the length stays 17..36
    k += tail;
    keys.push_back(k);
  }
  return keys;
}

struct Outcome {
  bool killed = false;      // the writer was killed before it finished
  bool opened = false;      // the file opened afterwards
  bool clean = false;       // the checker found no damage
  int returned = 0;         // insertions that had returned 0
  int missing = 0;          // of those, not found afterwards
  std::string first_problem;
};

// When the writer is killed: delay_us microseconds after the file exists
// (it may finish first), or, with after_returned >= 0, as soon as that many
// insertions have returned; such a writer waits at the end instead of
// closing, so it is always killed, at the latest after its last insertion.
struct KillAt {
  long delay_us = -1;
  int after_returned = -1;
};

inline Outcome run_until(const std::string& file, char mode, const std::vector<std::string>& keys, KillAt at) {
  Outcome out;
  file_delete(file.c_str());
  auto* done = static_cast<std::atomic<int>*>(
      mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (done) std::atomic<int>(-1);
  const bool by_progress = at.after_returned >= 0;
  pid_t pid = fork();
  if (pid == 0) {
    IndexHandle h{};
    if (idx_create(&h, file.c_str(), mode) != kIdxOk) _exit(1);
    done->store(0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (idx_insert(&h, 1, keys[i].c_str(), static_cast<std::int32_t>(i + 1), nullptr, 0) != kIdxOk) _exit(2);
      done->store(static_cast<int>(i + 1));
    }
    if (by_progress)
      for (;;) pause();
    idx_close(&h);
    _exit(0);
  }
  int s = 0;
  bool ended = false;
  if (by_progress) {
    while (done->load() < at.after_returned) {
      if (waitpid(pid, &s, WNOHANG) == pid) {
        ended = true;
        break;
      }
      sched_yield();
    }
  } else {
    // The clock starts once the file exists.
    while (done->load() < 0) {
      if (waitpid(pid, &s, WNOHANG) == pid) {
        ended = true;
        break;
      }
    }
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!ended) {
      if (waitpid(pid, &s, WNOHANG) == pid) {
        ended = true;
        break;
      }
      clock_gettime(CLOCK_MONOTONIC, &now);
      long spent = (now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000;
      if (spent >= at.delay_us) break;
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &s, 0);
  }
  out.killed = WIFSIGNALED(s) && WTERMSIG(s) == SIGKILL;
  out.returned = done->load() < 0 ? 0 : done->load();
  munmap(done, sizeof(std::atomic<int>));

  isam::IndexCheckReport r = isam::index_check_file(file.c_str());
  out.clean = r.clean();
  for (const auto& p : r.problems)
    if (p.damage && out.first_problem.empty()) out.first_problem = "node " + std::to_string(p.node) + ": " + p.text;
  IndexHandle h{};
  if (idx_open(&h, file.c_str(), 'E') != kIdxOk) {
    out.missing = out.returned;
    return out;
  }
  out.opened = true;
  for (int i = 0; i < out.returned; ++i)
    if (idx_find(&h, 1, keys[static_cast<std::size_t>(i)].c_str(), i + 1, nullptr, 0) != kIdxOk) ++out.missing;
  idx_close(&h);
  return out;
}

// Kills the writer delay_us microseconds after the file exists.
inline Outcome run_once(const std::string& file, char mode, const std::vector<std::string>& keys, long delay_us) {
  KillAt at;
  at.delay_us = delay_us;
  return run_until(file, mode, keys, at);
}

// Microseconds a whole unkilled run takes.
inline long run_duration_us(const std::string& file, char mode, const std::vector<std::string>& keys) {
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  run_once(file, mode, keys, 1000L * 1000 * 1000);
  clock_gettime(CLOCK_MONOTONIC, &b);
  return (b.tv_sec - a.tv_sec) * 1000000L + (b.tv_nsec - a.tv_nsec) / 1000;
}

}  // namespace crash
