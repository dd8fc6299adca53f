// The printer destination: a file descriptor on a file, a device or the
// input pipe of a command, with a buffer of its own in front of it.
#include "platform/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_modes.h"
#include "platform/files.h"
#include "platform/printer_text.h"

extern char** environ;

namespace {

constexpr std::size_t kBufferSize = 4096;
// Enough of the command's error output for one message line.
constexpr std::size_t kErrorLineBytes = 512;

struct ErrorFault {
  int number;
  PrinterFault fault;
};

const ErrorFault kErrorFaults[] = {
    {EISDIR, PrinterFault::kFolder},         {ENOENT, PrinterFault::kNoFolder},
    {ENOTDIR, PrinterFault::kNotFolder},     {EACCES, PrinterFault::kNoPermission},
    {EPERM, PrinterFault::kNoPermission},    {EROFS, PrinterFault::kReadOnly},
    {ENOSPC, PrinterFault::kDiskFull},       {EDQUOT, PrinterFault::kDiskFull},
    {EFBIG, PrinterFault::kDiskFull},        {ENXIO, PrinterFault::kNoDevice},
    {ENODEV, PrinterFault::kNoDevice},       {EBUSY, PrinterFault::kBusy},
    {ETXTBSY, PrinterFault::kBusy},          {EIO, PrinterFault::kInputOutput},
    {ENAMETOOLONG, PrinterFault::kNameTooLong}, {EPIPE, PrinterFault::kStoppedReading},
};

struct Destination {
  bool open = false;  // a print is under way (even when its open failed)
  int fd = -1;        // file, device or the command's input pipe
  pid_t command = -1;
  int command_error_fd = -1;  // where the command's stderr goes
  bool text = false;          // the stream goes through the text filter
  PrinterTextFilter filter;
  std::string buffer;
  bool pipe_signal_set_aside = false;
  struct sigaction old_pipe_signal {};
};

constexpr char kDefaultPrinterFile[] = "PRN.TXT";

Destination dest;
PrinterPortReport report;
bool exit_hook = false;

// The first fault of a print is its cause; later ones follow from it.
void set_fault(PrinterFault fault, bool writing, int system_error = 0) {
  if (report.fault != PrinterFault::kNone) return;
  report.fault = fault;
  report.writing = writing;
  report.system_error = system_error;
}

void set_error_fault(int number, bool writing) {
  for (const ErrorFault& e : kErrorFaults)
    if (e.number == number) return set_fault(e.fault, writing, number);
  set_fault(PrinterFault::kSystemError, writing, number);
}

void drain() {
  if (report.fault != PrinterFault::kNone || dest.fd < 0) {
    dest.buffer.clear();
    return;
  }
  std::size_t done = 0;
  while (done < dest.buffer.size()) {
    ssize_t n = ::write(dest.fd, dest.buffer.data() + done, dest.buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      set_error_fault(n < 0 ? errno : EIO, true);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  dest.buffer.clear();
}

// A command that stops reading must not end the program through SIGPIPE:
// the failed write is reported instead.  The command itself is started with
// the usual SIGPIPE.
void set_pipe_signal_aside() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  dest.pipe_signal_set_aside = ::sigaction(SIGPIPE, &ignore, &dest.old_pipe_signal) == 0;
}

void restore_pipe_signal() {
  if (dest.pipe_signal_set_aside) ::sigaction(SIGPIPE, &dest.old_pipe_signal, nullptr);
  dest.pipe_signal_set_aside = false;
}

void describe_open_file(const char* name);

bool raw_asked() {
  const char* raw = std::getenv("DIC_PRINTER_RAW");
  return raw != nullptr && std::strcmp(raw, "1") == 0;
}

// A device is a printer and gets the printer's bytes; a file is read by a
// person with cat or less, and gets the text.
void open_file(const char* name) {
  dest.fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (dest.fd < 0) return set_error_fault(errno, false);
  describe_open_file(name);
}

// The default destination lies in the dictionary directory, which other
// users may write: it is appended to only as a regular file of that
// directory, never through a link, and a new one is made as the
// dictionary's files are (platform/file_modes.h), so that the next member
// of a team appends to it too.
void open_default_file(const char* name) {
  const int dir = file_directory_descriptor();
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  dest.fd = ::openat(dir, name, flags | O_CREAT | O_EXCL, 0666);
  if (dest.fd >= 0) {
    file_settle_new(dest.fd, name);
  } else if (errno == EEXIST) {
    dest.fd = ::openat(dir, name, flags);
  }
  if (dest.fd < 0) {
    // ELOOP: a link; ENXIO: a pipe that nobody reads.
    if (errno == ELOOP || errno == ENXIO) return set_fault(PrinterFault::kNotRegular, false);
    return set_error_fault(errno, false);
  }
  struct stat st {};
  if (::fstat(dest.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(dest.fd);
    dest.fd = -1;
    return set_fault(S_ISDIR(st.st_mode) ? PrinterFault::kFolder : PrinterFault::kNotRegular, false);
  }
  (void)::fcntl(dest.fd, F_SETFL, O_APPEND);
  describe_open_file(name);
}

void describe_open_file(const char* name) {
  struct stat st {};
  const bool device = ::fstat(dest.fd, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
  dest.text = !device && !raw_asked();
  report.device = device;
  if (name[0] != '/') {
    char* full = ::realpath(name, nullptr);
    if (full != nullptr) {
      report.place = full;
      std::free(full);
    }
  }
}

void start_command(const char* command_line) {
  dest.text = !raw_asked();
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return set_fault(PrinterFault::kNotStarted, false, errno);
  dest.command_error_fd = ::memfd_create("printer-command-stderr", MFD_CLOEXEC);
  if (dest.command_error_fd < 0) {
    const int err = errno;
    ::close(input[0]);
    ::close(input[1]);
    return set_fault(PrinterFault::kNotStarted, false, err);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, input[0], 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, dest.command_error_fd, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t plain, none;
  sigemptyset(&plain);
  sigaddset(&plain, SIGPIPE);
  sigaddset(&plain, SIGINT);
  sigaddset(&plain, SIGQUIT);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &plain);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  char sh[] = "sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command_line), nullptr};
  const int err = ::posix_spawn(&dest.command, "/bin/sh", &files, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  ::close(input[0]);
  if (err != 0) {
    dest.command = -1;
    ::close(input[1]);
    ::close(dest.command_error_fd);
    dest.command_error_fd = -1;
    return set_fault(PrinterFault::kNotStarted, false, err);
  }
  dest.fd = input[1];
  set_pipe_signal_aside();
}

// The first line of what the command wrote to stderr, without its line end.
std::string first_error_line() {
  char text[kErrorLineBytes];
  ssize_t n;
  do {
    n = ::pread(dest.command_error_fd, text, sizeof text, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return "";
  std::string line(text, static_cast<std::size_t>(n));
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Closes the command's input and waits for it: its exit status is the
// verdict on the print, before a write that failed because it stopped
// reading.
void end_command() {
  int wait_status = 0;
  pid_t done;
  do {
    done = ::waitpid(dest.command, &wait_status, 0);
  } while (done < 0 && errno == EINTR);
  int status = 0;
  if (done < 0) status = 128;
  else if (WIFEXITED(wait_status)) status = WEXITSTATUS(wait_status);
  else if (WIFSIGNALED(wait_status)) status = 128 + WTERMSIG(wait_status);
  report.command_error = first_error_line();
  ::close(dest.command_error_fd);
  dest.command_error_fd = -1;
  dest.command = -1;
  restore_pipe_signal();
  if (status != 0) {
    report.fault = PrinterFault::kCommandFailed;
    report.writing = true;
    report.exit_status = status;
  }
}

}  // namespace

bool printer_port_open() {
  if (dest.open) printer_port_close();
  if (!exit_hook) {
    std::atexit([] { printer_port_close(); });
    exit_hook = true;
  }
  report = PrinterPortReport{};
  dest.open = true;
  dest.text = false;
  dest.filter = PrinterTextFilter{};
  dest.buffer.clear();
  const char* name = std::getenv("DIC_PRINTER");
  const bool chosen = name != nullptr && name[0] != '\0';
  if (!chosen) name = kDefaultPrinterFile;
  report.destination = name;
  report.place = name;
  if (!chosen)
    open_default_file(name);
  else if (name[0] == '|')
    start_command(name + 1);
  else
    open_file(name);
  return report.fault == PrinterFault::kNone;
}

void printer_port_write(const unsigned char* data, std::size_t size) {
  if (!dest.open) printer_port_open();
  if (report.fault != PrinterFault::kNone) return;
  if (dest.text)
    dest.filter.feed(data, size, dest.buffer);
  else
    dest.buffer.append(reinterpret_cast<const char*>(data), size);
  if (dest.buffer.size() >= kBufferSize) drain();
}

void printer_port_page_end() {
  if (dest.open && dest.text && report.fault == PrinterFault::kNone) dest.filter.end_page(dest.buffer);
}

void printer_port_flush() {
  if (dest.open) drain();
}

bool printer_port_healthy() { return report.fault == PrinterFault::kNone; }

bool printer_port_close() {
  if (!dest.open) return true;
  if (dest.text && report.fault == PrinterFault::kNone) dest.filter.finish(dest.buffer);
  drain();
  if (dest.fd >= 0 && ::close(dest.fd) != 0 && errno != EINTR) set_error_fault(errno, true);
  dest.fd = -1;
  if (dest.command >= 0) end_command();
  dest.open = false;
  dest.text = false;
  return report.fault == PrinterFault::kNone;
}

const PrinterPortReport& printer_port_report() { return report; }
