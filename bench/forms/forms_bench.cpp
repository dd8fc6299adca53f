// Word forms on the whole installed dictionary (65k entries), the real
// programs:
//   zelbra     its resident memory (VmRSS of /proc) at its first screen and
//              after a form looked up in each language, on a pseudo-terminal
//              of 80 x 25, with the analysers and with the form index that
//              the first look made beside the dictionary;
//   serve      a DEFINE of a form against a DEFINE of a headword through
//              dic serve, each a connection of its own (connect, banner,
//              DEFINE, QUIT) on loopback, wall clock; and the memory of a
//              connection's process of its own (Private_Clean and
//              Private_Dirty of its smaps_rollup) after a form;
//   look       dicmd look of a form (from the form index) against sdcv of
//              a headword in dicmd's own StarDict export, whole processes
//              side by side.
// The last lines are "memory zelbra ...", "ratio form-define ...", "memory
// connection ..." and "ratio look-form ..." (ours / the other).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kBin = DIC_BIN_DIR;
const std::string kSource = DIC_SOURCE_DIR;

fs::path root;
int port = 0;

std::string quoted(const std::string& s) { return "'" + s + "'"; }
bool shell(const std::string& line) { return std::system(line.c_str()) == 0; }

// A field of /proc/PID/status or smaps_rollup, in kB; -1 when missing.
long proc_kb(pid_t pid, const char* file, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

size_t drain(int fd, int quiet_ms) {
  size_t total = 0;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quiet_ms) <= 0) return total;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

struct ZelbraMemory {
  long before = -1, after = -1;
};

// zelbra's memory at its first screen and after cantabamos (Castilian) and
// tienes (Asturian), forms of CANTAR and TENER; with the form index beside
// the dictionary or without it (the analysers then).
ZelbraMemory measure_zelbra(bool with_index) {
  ZelbraMemory m;
  const fs::path dir = root / (with_index ? "zelbra-index" : "zelbra");
  fs::create_directories(dir);
  for (const char* f : {"DICCIO.dtc", "DICCIO.idx"}) fs::copy_file(root / "dic" / f, dir / f);
  if (with_index) fs::copy_file(root / "dic" / "DICCIO.frm", dir / "DICCIO.frm");
  fs::copy_file(fs::path(kBin) / "DIC.PAN", dir / "DIC.PAN");
  winsize size{25, 80, 0, 0};
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    if (::chdir(dir.c_str()) != 0) std::_Exit(126);
    const std::string program = kBin + "/zelbra";
    ::execl(program.c_str(), "zelbra", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  drain(master, 800);
  m.before = proc_kb(pid, "status", "VmRSS");
  for (const char* keys : {"cantabamos\r", "\x1b", "\t", "tienes\r"}) {
    if (::write(master, keys, std::strlen(keys)) < 0) break;
    drain(master, 800);
  }
  m.after = proc_kb(pid, "status", "VmRSS");
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  return m;
}

int connect_server() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until a line that begins with one of the final codes.
bool read_reply(int fd, std::string* text) {
  char buffer[4096];
  for (;;) {
    const size_t at = text->size();
    (void)at;
    for (const char* end : {"\r\n250 ", "\r\n552 ", "\r\n220 ", "\r\n221 "})
      if (text->find(end) != std::string::npos) return true;
    if (text->rfind("220 ", 0) == 0 && text->find("\r\n") != std::string::npos) return true;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    text->append(buffer, static_cast<size_t>(n));
  }
}

// One connection: banner, DEFINE, and the connection left open (fd) or
// closed with QUIT.
bool define(const std::string& word, int* open_fd = nullptr) {
  const int fd = connect_server();
  if (fd < 0) return false;
  std::string banner;
  bool ok = read_reply(fd, &banner);
  const std::string q = "DEFINE spa-ast " + word + "\r\n";
  ok = ok && ::send(fd, q.data(), q.size(), 0) == static_cast<ssize_t>(q.size());
  std::string reply = "\r\n";
  ok = ok && read_reply(fd, &reply) && reply.find("\r\n250 ") != std::string::npos;
  if (open_fd) {
    *open_fd = fd;
    return ok;
  }
  (void)::send(fd, "QUIT\r\n", 6, 0);
  ::close(fd);
  return ok;
}

void BM_define_headword(benchmark::State& state) {
  for (auto _ : state)
    if (!define("casa")) state.SkipWithError("no definition of casa");
}
void BM_define_form(benchmark::State& state) {
  for (auto _ : state)
    if (!define("cantábamos")) state.SkipWithError("no definition of cantábamos");
}

void BM_look_form_dicmd(benchmark::State& state) {
  const std::string line = "DIC_HOME=" + quoted((root / "dic").string()) + " " + quoted(kBin + "/dicmd") +
                           " look cantábamos >/dev/null 2>&1";
  for (auto _ : state)
    if (!shell(line)) state.SkipWithError("dicmd look failed");
}
void BM_look_sdcv(benchmark::State& state) {
  const std::string line = "HOME=" + quoted(root.string()) + " XDG_CACHE_HOME=" + quoted((root / "cache").string()) +
                           " sdcv --data-dir " + quoted((root / "stardict").string()) + " -n -e casa >/dev/null 2>&1";
  for (auto _ : state)
    if (!shell(line)) state.SkipWithError("sdcv failed");
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
        total[run.run_name.function_name] += run.real_accumulated_time;
        iterations[run.run_name.function_name] += static_cast<double>(run.iterations);
      }
    ConsoleReporter::ReportRuns(runs);
  }
  double seconds(const std::string& name) const {
    const auto t = total.find(name);
    const auto n = iterations.find(name);
    return t == total.end() || n == iterations.end() || n->second == 0 ? 0 : t->second / n->second;
  }
  std::map<std::string, double> total, iterations;
};

// The connection processes of the server: dicod processes whose parent is
// a dicod process, in the server's process group.
std::vector<pid_t> connection_processes(pid_t group) {
  std::map<pid_t, std::pair<pid_t, std::string>> procs;  // pid: parent, name
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent, pgrp;
    rest >> state >> parent >> pgrp;
    if (pgrp == group) procs[std::stoi(name)] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  std::vector<pid_t> out;
  for (const auto& [pid, p] : procs) {
    const auto parent = procs.find(p.first);
    if (p.second == "dicod" && parent != procs.end() && parent->second.second == "dicod") out.push_back(pid);
  }
  return out;
}

}  // namespace

BENCHMARK(BM_define_headword)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_define_form)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_look_form_dicmd)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_look_sdcv)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  for (const char* program : {"sdcv"}) {
    if (!shell(std::string("command -v ") + program + " >/dev/null 2>&1")) {
      std::fprintf(stderr, "forms_bench: %s is not installed\n", program);
      return 1;
    }
  }
  root = fs::temp_directory_path() / ("dic-forms-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "dic");
  const std::string dicmd = "DIC_HOME=" + quoted((root / "dic").string()) + " " + quoted(kBin + "/dicmd");
  if (!shell("cd " + quoted((root / "dic").string()) + " && " + quoted(kBin + "/descom") + " " +
             quoted(kBin + "/dic.cmp") + " >/dev/null") ||
      !shell(dicmd + " export --format stardict --to " + quoted((root / "stardict").string()) + " >/dev/null")) {
    std::fprintf(stderr, "forms_bench: the dictionary or its StarDict export could not be made\n");
    return 1;
  }
  // The first look makes the form index beside the dictionary.
  if (!shell(dicmd + " look cantábamos >/dev/null")) {
    std::fprintf(stderr, "forms_bench: the first look failed\n");
    return 1;
  }
  const ZelbraMemory analysers = measure_zelbra(false);
  const ZelbraMemory indexed = measure_zelbra(true);

  port = 20000 + ::getpid() % 20000;
  const pid_t server = ::fork();
  if (server == 0) {
    ::setpgid(0, 0);
    const int log = ::open((root / "serve.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::setenv("DIC_HOME", (root / "dic").c_str(), 1);
    ::setenv("DIC_BUILD_DIR", fs::path(kBin).parent_path().c_str(), 1);
    ::setenv("DIC_NO_BUILD", "1", 1);
    const std::string p = std::to_string(port);
    ::execlp("bash", "bash", (kSource + "/dic").c_str(), "serve", "--port", p.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(server, server);
  bool ready = false;
  for (int i = 0; i < 400 && !ready; ++i) {
    const int fd = connect_server();
    std::string banner;
    ready = fd >= 0 && read_reply(fd, &banner);
    if (fd >= 0) ::close(fd);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  long connection_own = -1;
  if (ready) {
    int fd = -1;
    if (define("cantábamos", &fd)) {
      const std::vector<pid_t> children = connection_processes(server);
      if (!children.empty())
        connection_own = proc_kb(children.front(), "smaps_rollup", "Private_Clean") +
                         proc_kb(children.front(), "smaps_rollup", "Private_Dirty");
    }
    if (fd >= 0) ::close(fd);
  }

  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=3";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  ::kill(server, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(-server, SIGKILL);
  ::waitpid(server, nullptr, 0);

  std::printf("memory zelbra first-screen %ld kB, after a form in each language %ld kB with the analysers, "
              "%ld kB with the form index (target: under 51200)\n",
              analysers.before, analysers.after, indexed.after);
  const double form = reporter.seconds("BM_define_form"), headword = reporter.seconds("BM_define_headword");
  if (form > 0 && headword > 0)
    std::printf("ratio form-define cantábamos/casa %.3f (%.3f ms / %.3f ms; target: within 3)\n", form / headword,
                form * 1e3, headword * 1e3);
  std::printf("memory connection after a form %ld kB of its own (target: under 5120)\n", connection_own);
  const double look = reporter.seconds("BM_look_form_dicmd"), sdcv = reporter.seconds("BM_look_sdcv");
  if (look > 0 && sdcv > 0)
    std::printf("ratio look-form cantábamos/sdcv casa %.3f (%.3f ms / %.3f ms; target: 1 or below)\n", look / sdcv,
                look * 1e3, sdcv * 1e3);
  fs::remove_all(root);
  return 0;
}
