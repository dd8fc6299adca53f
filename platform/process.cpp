// Outside programs through fork/exec and waitpid.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/environment.h"

namespace {

// The regular-file test is needed because a directory can also pass the X_OK check; stat follows
// symbolic links, so a link to a program counts.
bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An exit code of 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return kProcessNotStarted;
}

// Forks, execs path with argv in the child, waits. The child reports a
// failed exec through a close-on-exec pipe, so that "could not start" is told
// from a program that ran and returned 127.
int run_and_wait(const char* path, char* const* argv) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return kProcessNotStarted;
  // Both signals are ignored before the fork, so a Ctrl-C cannot end the caller as the child
  // starts; the child puts the old handling back before exec, since ignored signals stay ignored
  // across it.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t child = ::fork();
  if (child == 0) {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::close(report[0]);
    ::execv(path, argv);
    int err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  // This result stands when fork fails. The caller's write end must be closed by now, or the read
  // below would never see end of file.
  int result = kProcessNotStarted;
  if (child > 0) {
    int err = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    int wait_status = 0;
    pid_t done;
    do {
      // The child is waited for even after a failed exec, so that it does not stay a zombie.
      done = ::waitpid(child, &wait_status, 0);
    } while (done < 0 && errno == EINTR);
    // A successful exec closes the pipe unwritten and the read gives 0; a positive n means an
    // errno arrived, and the 127 is not taken for the program's own status.
    if (n <= 0 && done == child) result = status_of(wait_status);
  }
  ::close(report[0]);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

}  // namespace

std::string process_find_program(const char* name) { return env_path_search(name, is_executable_file); }

int process_run_command_line(const char* command_line) {
  const char* argv[] = {"sh", "-c", command_line, nullptr};
  return run_and_wait("/bin/sh", const_cast<char* const*>(argv));
}

int process_start_program(const char* dos_name, const char* const* arguments) {
  std::string name(dos_name);
  // "DESCOM.EXE" becomes "DESCOM": only the tail is lowered for the comparison, and a bare ".exe"
  // stays whole.
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (tail == ".exe") name.resize(name.size() - 4);
  }
  std::string path = process_find_program(name.c_str());
  if (path.empty()) return kProcessNotStarted;
  // These pointers borrow from name and the caller's arguments, so name must not change before the
  // run ends.
  std::vector<const char*> argv{name.c_str()};
  for (const char* const* a = arguments; a != nullptr && *a != nullptr; ++a) argv.push_back(*a);
  argv.push_back(nullptr);
  return run_and_wait(path.c_str(), const_cast<char* const*>(argv.data()));
}

std::string process_own_directory() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  // readlink adds no terminating null, so the length comes from n.
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  // "/usr/bin/x" gives "/usr/bin"; for "/x" the slash is kept, giving "/" and not an empty string.
  return slash == std::string::npos ? "" : exe.substr(0, slash == 0 ? 1 : slash);
}
