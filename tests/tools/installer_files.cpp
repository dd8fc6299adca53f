// Helpers of the installer tests.
#include "tests/tools/installer_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace installer_test {

// Gives the installer tests a scratch directory, byte-level file access and two ways of running a
// program through the shell. convert_fixture ties them together: gzip_file compresses the word
// list, then run starts the converter on it. Helpers that return nothing report trouble through
// gtest's ASSERT macros, which leave only the helper, so the calling test carries on unless it
// checks.
ScratchDir::ScratchDir() {
  std::random_device random;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("dic-installer-" + std::to_string(random()));
    // An existing directory makes create_directory return false, and another number is drawn; real
    // failures throw and so end the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing; a failed cleanup passes silently.
  std::filesystem::remove_all(path_, ec);
}

std::string fixture_path(const std::string& name) {
  return std::string(DIC_SOURCE_DIR) + "/tests/tools/fixtures/" + name;
}

std::string bin_path(const std::string& program) { return std::string(DIC_BIN_DIR) + "/" + program; }

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened looks like an empty one, so callers must check for emptiness
  // where it matters.
  if (!f) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  // Buffered bytes may reach the disk only here, so a full disk can show up at the close.
  ASSERT_EQ(std::fclose(f), 0);
}

void gzip_file(const std::string& source, const std::string& target) {
  const std::vector<uint8_t> bytes = read_bytes(source);
  ASSERT_FALSE(bytes.empty()) << source;
  gzFile out = gzopen(target.c_str(), "wb9");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(out), Z_OK);
}

int run(const std::string& command, std::string* output) {
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) text.append(chunk, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_limited(const std::string& directory, const std::string& command, long max_file_bytes,
                bool ignore_size_signal, std::string* output) {
  // `directory` must be absolute: the child opens this path after its chdir.
  const std::string log = directory + "/.run-output";
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Set after the fork, the limit spares the test process, but it also covers the log file.
    if (max_file_bytes > 0) {
      const rlimit limit{static_cast<rlim_t>(max_file_bytes), static_cast<rlim_t>(max_file_bytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // An ignored signal stays ignored across exec, so the shell and its programs inherit this
    // choice.
    std::signal(SIGXFSZ, ignore_size_signal ? SIG_IGN : SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  const std::vector<uint8_t> text = read_bytes(log);
  if (output) output->assign(text.begin(), text.end());
  std::remove(log.c_str());
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void convert_fixture(const ScratchDir& dir, const std::string& archive) {
  const std::string dz = dir.file("small.dict.dz");
  gzip_file(fixture_path("small.dict"), dz);
  std::string output;
  ASSERT_EQ(run("'" + bin_path("dictconv") + "' '" + fixture_path("small.index") + "' '" + dz +
                    "' '" + archive + "'",
                &output),
            0)
      << output;
}

}  // namespace installer_test
