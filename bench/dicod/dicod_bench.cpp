// DEFINE through dic serve (Debian's dicod with our module, reading the live
// dictionary) against the same DEFINE through dictd serving dicmd's own dictd
// export of the same dictionary: the whole installed word list (65k
// entries), each a whole round trip of the dict client (start, connect,
// DEFINE, QUIT), wall clock.  Both servers run on loopback ports of the
// benchmark's own and are stopped at the end.  The last line is
// "ratio define WORDS" (ours / dictd); below 1 is the target.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kBin = DIC_BIN_DIR;
const std::string kSource = DIC_SOURCE_DIR;
// Words met in a text: headwords, and an inflected form that both servers
// hold as a headword of its own or not at all.
const std::vector<std::string> kWords = {"casa", "perro", "tener", "cantar", "libro"};

fs::path root;
int dicod_port = 0, dictd_port = 0;

std::string quoted(const std::string& s) { return "'" + s + "'"; }
bool shell(const std::string& line) { return std::system(line.c_str()) == 0; }

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

bool answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  char banner[4] = {};
  ok = ok && ::recv(fd, banner, 3, MSG_WAITALL) == 3 && std::string(banner, 3) == "220";
  ::close(fd);
  return ok;
}

// A server in a process group of its own, its output in log.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (i == 199) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  ::kill(-pid, SIGKILL);
}

bool wait_ready(int port, pid_t pid) {
  for (int i = 0; i < 400; ++i) {
    if (answers(port)) return true;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

void define(benchmark::State& state, int port) {
  for (auto _ : state) {
    for (const std::string& w : kWords) {
      const std::string line = "dict -h 127.0.0.1 -p " + std::to_string(port) + " -d spa-ast " + w + " >/dev/null 2>&1";
      if (!shell(line)) {
        state.SkipWithError(("no definition: " + line).c_str());
        return;
      }
    }
  }
}

void BM_define_dicod(benchmark::State& state) { define(state, dicod_port); }
void BM_define_dictd(benchmark::State& state) { define(state, dictd_port); }

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // Every repetition counts: the two servers' runs are interleaved, so
    // that a change in the machine's load falls on both alike.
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

}  // namespace

BENCHMARK(BM_define_dicod)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_define_dictd)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  for (const char* program : {"dict", "dictd"}) {
    if (!shell(std::string("command -v ") + program + " >/dev/null 2>&1")) {
      std::fprintf(stderr, "dicod_bench: %s is not installed\n", program);
      return 1;
    }
  }
  root = fs::temp_directory_path() / ("dic-dicod-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "dic");
  const std::string dicmd = "DIC_HOME=" + quoted((root / "dic").string()) + " " + quoted(kBin + "/dicmd");
  if (!shell("cd " + quoted((root / "dic").string()) + " && " + quoted(kBin + "/descom") + " " +
             quoted(kBin + "/dic.cmp") + " >/dev/null") ||
      !shell(dicmd + " export --format dictd --to " + quoted((root / "dictd").string()) + " >/dev/null")) {
    std::fprintf(stderr, "dicod_bench: the dictionary or its dictd export could not be made\n");
    return 1;
  }
  dicod_port = free_port();
  const pid_t dicod = start({"bash", kSource + "/dic", "serve", "--port", std::to_string(dicod_port)},
                            {"DIC_HOME=" + (root / "dic").string(),
                             "DIC_BUILD_DIR=" + fs::path(kBin).parent_path().string(), "DIC_NO_BUILD=1"},
                            root / "dicod.log");
  dictd_port = free_port();
  const std::string dir = (root / "dictd").string();
  std::string data = dir + "/spa-ast.dict.dz";
  if (!fs::exists(data)) data = dir + "/spa-ast.dict";
  std::ofstream(root / "dictd.conf") << "global { listen_to 127.0.0.1 port " << dictd_port
                                     << " }\naccess { allow 127.0.0.1 }\n"
                                        "database spa-ast { data \""
                                     << data << "\" index \"" << dir << "/spa-ast.index\" }\n";
  const pid_t dictd = start({"dictd", "-c", (root / "dictd.conf").string(), "-d", "nodetach", "--locale", "C.UTF-8",
                             "-f"},
                            {}, root / "dictd.log");
  int status = 0;
  if (!wait_ready(dicod_port, dicod) || !wait_ready(dictd_port, dictd)) {
    std::fprintf(stderr, "dicod_bench: a server did not start (see %s)\n", root.c_str());
    status = 1;
  } else {
    // Five rounds of each, in random order, unless told otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.seconds("BM_define_dicod");
    const double theirs = reporter.seconds("BM_define_dictd");
    std::string words;
    for (const std::string& w : kWords) words += (words.empty() ? "" : ",") + w;
    if (ours > 0 && theirs > 0) std::printf("ratio define %s %.3f\n", words.c_str(), ours / theirs);
  }
  stop(dicod);
  stop(dictd);
  if (status == 0) fs::remove_all(root);
  return status;
}
