// zelbra on a dictionary of about 65,000 entries of the real shape (pairs
// stored both ways): the time from RETURN in the word field to the full
// list of matches on the screen, from F4 to the first page of the listing,
// a whole compaction, the bytes the terminal receives per keystroke in the
// word field and the lines a second of a whole-dictionary print to a file
// (the real program on a pseudo-terminal).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/dictionary.h"
#include "dictionary/dictionary_table.h"
#include "app/library.h"
#include "app/variables.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "screen/error_display.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 32500;

struct Counted {
  explicit Counted(const std::string& s) {
    bytes[0] = static_cast<Byte>(s.size());
    for (size_t i = 0; i < s.size(); ++i) bytes[i + 1] = static_cast<Byte>(s[i]);
  }
  Byte bytes[256]{};
};

std::string random_word(std::mt19937& random, int shortest, int longest) {
  std::uniform_int_distribution<int> length(shortest, longest);
  std::uniform_int_distribution<int> letter('A', 'Z');
  std::string w;
  for (int n = length(random); n > 0; --n) w += static_cast<char>(letter(random));
  return w;
}

// The bench directory: DIC.PAN and a DICCIO of 65,000 entries, made once.
const fs::path& bench_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("dic-app-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    fs::copy_file(fs::path(DIC_BIN_DIR) / "DIC.PAN", d / "DIC.PAN", fs::copy_options::overwrite_existing);
    fs::current_path(d);
    return d;
  }();
  return dir;
}

void start_program() {
  static bool started = false;
  if (started) return;
  started = true;
  bench_dir();
  console_use_headless();
  headless_set_idle_limit(0);
  char name[] = "zelbra";
  char* argv[] = {name, nullptr};
  screen_connect_runtime();
  runtime_start(1, argv, variables_start(), variables_end());
  variables_settle();
  dictionary_open();
  std::mt19937 random(20260101);  // fixed start value: the same dictionary every run
  for (int i = 0; i < kPairs; ++i) {
    const std::string castilian = random_word(random, 3, 12);
    const std::string asturian = random_word(random, 3, 15);
    record_append(&vars.dictionary, {dictionary_entry_value('E', Counted(castilian).bytes, Counted(asturian).bytes)});
    record_append(&vars.dictionary, {dictionary_entry_value('I', Counted(asturian).bytes, Counted(castilian).bytes)});
  }
  panel_file_open(string_from_text("DIC.PAN"));
  panel_display(1);
  help_set_panel(4);
  screen_save_slot(2);
}

void set_word(const char* direction, const char* word) {
  string_assign(vars.direction, string_from_text(direction), 1);
  string_assign(vars.search_word, string_from_text(word), kWordCapacity);
}

// RETURN on "CA" in the word field: the look-up and the first page of
// matches (ten lines and the bar); Esc, typed ahead, leaves the list.
void BM_ReturnToListPage(benchmark::State& state) {
  start_program();
  for (auto _ : state) {
    set_word("E", "CA");
    headless_type_ahead("\x1b");
    look_up_word();
  }
}
BENCHMARK(BM_ReturnToListPage)->Unit(benchmark::kMicrosecond);

// PgDn in the list: the next page of ten.
void BM_ListPageForward(benchmark::State& state) {
  start_program();
  set_word("E", "C");
  browse_setup();
  for (auto _ : state) {
    state.PauseTiming();
    browse_restart();
    state.ResumeTiming();
    page_forward();
  }
}
BENCHMARK(BM_ListPageForward)->Unit(benchmark::kMicrosecond);

// F4 with an empty word field: the first 19 lines of the listing of the
// whole direction and its prompt; Esc, typed ahead, ends it.
void BM_F4ToFirstListingPage(benchmark::State& state) {
  start_program();
  for (auto _ : state) {
    set_word("E", "");
    headless_type_ahead("\x1b");
    list_entries();
  }
}
BENCHMARK(BM_F4ToFirstListingPage)->Unit(benchmark::kMicrosecond);

// A whole compaction of the 65,000 entries.
void BM_Compaction(benchmark::State& state) {
  start_program();
  for (auto _ : state) compact_dictionary();
  state.counters["records"] = record_count(&vars.dictionary);
}
BENCHMARK(BM_Compaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads what the terminal receives until it has been quiet for quiet_ms.
size_t drain(int fd, int quiet_ms) {
  size_t total = 0;
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, quiet_ms) > 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

// The real zelbra on a pseudo-terminal of 80 x 25: the bytes sent for each
// letter typed into the word field, after the first full screen.
void BM_TerminalBytesPerKeystroke(benchmark::State& state) {
  // A directory of its own: this process holds the big dictionary open
  // exclusively.
  const fs::path dir = bench_dir() / "terminal";
  fs::create_directories(dir);
  fs::copy_file(bench_dir() / "DIC.PAN", dir / "DIC.PAN", fs::copy_options::overwrite_existing);
  winsize size{25, 80, 0, 0};
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    if (::chdir(dir.c_str()) != 0) std::_Exit(126);
    const std::string program = std::string(DIC_BIN_DIR) + "/zelbra";
    ::execl(program.c_str(), "zelbra", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  const size_t first_screen = drain(master, 500);
  size_t typed = 0, bytes = 0;
  for (auto _ : state) {  // at most 14 letters: the field holds 15
    const char letter = static_cast<char>('a' + typed);
    if (::write(master, &letter, 1) != 1) break;
    bytes += drain(master, 100);
    ++typed;
  }
  if (::write(master, "\x1b", 1) == 1) drain(master, 200);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  state.counters["first_screen_bytes"] = static_cast<double>(first_screen);
  state.counters["bytes_per_key"] = typed ? static_cast<double>(bytes) / static_cast<double>(typed) : 0;
}
BENCHMARK(BM_TerminalBytesPerKeystroke)->Iterations(14)->UseRealTime();

// Reads what the terminal receives until it holds text, for at most
// limit_ms; true when it came.
bool drain_until(int fd, const std::string& text, int limit_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  std::string seen;
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (std::chrono::steady_clock::now() < end) {
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
    if (seen.size() > 4 * text.size()) seen.erase(0, seen.size() - 2 * text.size());
  }
  return false;
}

// The real zelbra on a pseudo-terminal prints the whole Castilian direction
// (F4 with an empty word field, then F4 at the listing's prompt) to a file:
// the time from the second F4 to the main screen back, and the printed
// lines a second.  The dictionary of the same shape is installed by dicmd.
void BM_WholeDictionaryPrint(benchmark::State& state) {
  const fs::path dir = bench_dir() / "print";
  fs::create_directories(dir);
  fs::copy_file(bench_dir() / "DIC.PAN", dir / "DIC.PAN", fs::copy_options::overwrite_existing);
  {
    std::ofstream pairs(dir / "pairs.tsv");
    std::mt19937 random(20260101);
    for (int i = 0; i < kPairs; ++i) {
      const std::string castilian = random_word(random, 3, 12);
      pairs << castilian << '\t' << random_word(random, 3, 15) << '\n';
    }
  }
  const std::string import = "cd '" + dir.string() + "' && DIC_HOME=. '" + DIC_BIN_DIR +
                             "/dicmd' import --empty --skip-bad pairs.tsv >/dev/null 2>&1";
  if (std::system(import.c_str()) != 0) {
    state.SkipWithError("dicmd import failed");
    return;
  }
  const fs::path printed = dir / "print.out";
  double seconds = 0;
  for (auto _ : state) {
    fs::remove(printed);
    winsize size{25, 80, 0, 0};
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("DIC_PRINTER", printed.c_str(), 1);
      if (::chdir(dir.c_str()) != 0) std::_Exit(126);
      const std::string program = std::string(DIC_BIN_DIR) + "/zelbra";
      ::execl(program.c_str(), "zelbra", static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    drain(master, 500);
    const char f4[] = "\x1bOS";
    bool done = ::write(master, f4, 3) == 3 && drain_until(master, "[F4] Emprentora", 20000);
    const auto start = std::chrono::steady_clock::now();
    done = done && ::write(master, f4, 3) == 3 && drain_until(master, "n-Astur", 300000);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (::write(master, "\x1b", 1) == 1) drain(master, 200);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    if (!done) {
      state.SkipWithError("the print did not end within five minutes");
      return;
    }
  }
  std::ifstream in(printed, std::ios::binary);
  double lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  state.counters["printed_lines"] = lines;
  state.counters["seconds"] = seconds;
  state.counters["lines_per_second"] = seconds > 0 ? lines / seconds : 0;
}
BENCHMARK(BM_WholeDictionaryPrint)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(bench_dir(), ignored);
  std::fflush(nullptr);
  std::_Exit(0);  // the dictionary stays open: no clean-up of the run time here
}
