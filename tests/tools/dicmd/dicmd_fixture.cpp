// The dicmd tests' helpers.
#include "dicmd_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dictionary/dictionary_table.h"
#include "platform/cp850.h"
#include "tables/tables.h"

namespace dicmd_test {
namespace {

// Helpers that write, change and read a dictionary in the test's own process, and run dicmd as a
// child process. The table helpers go through with_table, which points the table layer's globals
// at the two descriptors here and moves the process into the dictionary's directory; they share
// that state, so calls must not nest or overlap on two threads. On the other side, the DicmdRun
// constructor starts the program and finish() collects its exit status and the two temporary
// files; dicmd() does both in one step.
TableDesc g_table;
FieldDesc g_field;

// Runs body inside dir with the dictionary table open.
template <typename Body>
void with_table(const std::filesystem::path& dir, Body body) {
  // The table is opened by a bare name, so the directory decides which dictionary it is; the
  // caller's is kept to go back to.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  dictionary_table_declare(&g_table, &g_field, kEntryIndexed);
  table_list = &g_table;
  field_list = &g_field;
  table_use(&g_table, string_from_text(kDictionaryName));
  body();
  table_close(&g_table);
  std::filesystem::current_path(previous);
}

std::string cp850_of(const std::string& utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch;
    int n = utf8_decode(p + i, utf8.size() - i, &ch);
    EXPECT_GT(n, 0) << utf8;
    // EXPECT_GT does not leave the function: without this break an n of 0 would loop for ever.
    if (n <= 0) break;
    i += static_cast<size_t>(n);
    unsigned char code = '?';
    EXPECT_TRUE(unicode_to_cp850(ch, &code)) << utf8;
    out.push_back(static_cast<char>(code));
  }
  return out;
}

}  // namespace

std::string entry(char direction, const std::string& headword, const std::string& translation) {
  std::string h = cp850_of(headword);
  // Padded after the conversion, when a character is one byte: NIñO is 5 bytes in UTF-8 but 4
  // here, and gets 11 blanks. A longer headword is cut.
  h.resize(kHeadwordWidth, ' ');
  return std::string(1, direction) + h + cp850_of(translation);
}

void write_dictionary(const std::filesystem::path& dir, const std::vector<std::string>& values) {
  with_table(dir, [&] {
    for (const std::string& v : values) {
      Byte counted[1 + kEntryWidth];
      // A counted string: the length byte, then the text without a terminator. The value must fit
      // in kEntryWidth bytes; entry() cuts the headword but not the translation.
      counted[0] = static_cast<Byte>(v.size());
      std::memcpy(counted + 1, v.data(), v.size());
      record_append(&g_table, {ConstCountedString(counted)});
    }
  });
}

void delete_record(const std::filesystem::path& dir, int n) {
  with_table(dir, [&] { record_delete(&g_table, n); });
}

std::vector<std::string> read_values(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  with_table(dir, [&] {
    const double count = record_count(&g_table);
    for (double n = 1; n <= count; ++n) {
      record_goto(&g_table, n);
      // Deleted records are passed over, so a position in the result is not a record number.
      if (table_status != 0) continue;
      CountedString s = field_get_string(&g_field);
      out.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
    }
  });
  return out;
}

std::vector<std::string> read_records(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  with_table(dir, [&] {
    const double count = record_count(&g_table);
    for (double n = 1; n <= count; ++n) {
      record_goto(&g_table, n);
      if (table_status != 0) {
        // An empty string holds the place of a deleted record, so that record n is at out[n - 1].
        out.emplace_back();
        continue;
      }
      CountedString s = field_get_string(&g_field);
      out.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
    }
  });
  return out;
}

std::string bin_path(const std::string& program) {
  const char* dir = std::getenv("DIC_BIN_DIR");
  return std::string(dir != nullptr ? dir : DIC_BIN_DIR) + "/" + program;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // A file that cannot be opened reads as an empty string.
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string dictionary_bytes(const std::filesystem::path& dir) {
  return read_file((dir / "DICCIO.dtc").string()) + "|" + read_file((dir / "DICCIO.idx").string());
}

Outcome dicmd(const std::filesystem::path& home, const std::vector<std::string>& args, const std::string& stdin_file,
          const std::vector<std::string>& env, const std::filesystem::path& cwd) {
  return DicmdRun(home, args, stdin_file, env, cwd).finish();
}

DicmdRun::DicmdRun(const std::filesystem::path& home, const std::vector<std::string>& args,
                   const std::string& stdin_file, const std::vector<std::string>& env,
                   const std::filesystem::path& cwd) {
  // mkstemp writes the real name over the X's in the member string, where finish() and
  // err_so_far() find it.
  out_fd_ = mkstemp(out_name_.data());
  err_fd_ = mkstemp(err_name_.data());
  const std::string program = bin_path("dicmd");
  // The child gets these entries and the caller's, nothing else of the test's environment. PATH
  // must be set.
  std::vector<std::string> env_texts = {"DIC_HOME=" + home.string(), "PATH=" + std::string(std::getenv("PATH"))};
  for (const std::string& e : env) env_texts.push_back(e);
  pid_ = fork();
  if (pid_ == 0) {
    const std::string dir = cwd.empty() ? home.string() : cwd.string();
    if (chdir(dir.c_str()) != 0) _exit(120);
    // Opened after the chdir, so a relative stdin_file is taken from the child's directory.
    int in = open(stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out_fd_, 1);
    dup2(err_fd_, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    // _exit, because the child must not run the exit handlers of the test program it was forked
    // from.
    _exit(127);
  }
}

DicmdRun::~DicmdRun() { finish(); }

std::string DicmdRun::err_so_far() const { return finished_ ? outcome_.err : read_file(err_name_); }

Outcome DicmdRun::finish() {
  if (finished_) return outcome_;
  finished_ = true;
  int status = 0;
  rusage usage{};
  wait4(pid_, &status, 0, &usage);
  outcome_.peak_kb = usage.ru_maxrss;
  outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(out_fd_);
  close(err_fd_);
  outcome_.out = read_file(out_name_);
  outcome_.err = read_file(err_name_);
  unlink(out_name_.c_str());
  unlink(err_name_.c_str());
  return outcome_;
}

}  // namespace dicmd_test
