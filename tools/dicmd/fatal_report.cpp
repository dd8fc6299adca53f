// One-line failure messages and the error exit of the table layer.
#include "tools/dicmd/fatal_report.h"

#include <cstdio>
#include <cstdlib>

#include "platform/change_journal.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"
#include "runtime/program.h"
#include "tools/dicmd/exit_status.h"

namespace {

const char* g_command = "";
std::string g_activity;
void (*g_cleanup)() = nullptr;
std::string (*g_explain)(int) = nullptr;
bool g_throw = false;

// What the table layer's error numbers (runtime/error_numbers.h) mean, for
// the message line; any other number is "the table layer gave up".
constexpr struct {
  int number;
  const char* text;
} kTableErrors[] = {
    {kErrorCannotOpen, "a file cannot be opened"},
    {kErrorCannotCreate, "a file cannot be created"},
    {kErrorNoCurrent, "no current record"},
    {kErrorDeleted, "an index entry names a deleted record"},
    {kErrorBadDelete, "an entry cannot be removed"},
    {kErrorRead, "a read failed or met damage"},
    {kErrorWrite, "a write failed"},
    {kErrorCopy, "a file copy failed"},
    {kErrorNoMemory, "out of memory"},
    {kErrorSeek, "a position cannot be reached or an index entry is missing"},
};

const char* table_error_text(int number) {
  for (const auto& e : kTableErrors)
    if (e.number == number) return e.text;
  return "the table layer gave up";
}

void run_cleanup() {
  void (*cleanup)() = g_cleanup;
  g_cleanup = nullptr;
  if (cleanup != nullptr) cleanup();
}

void report_table_error(int number) {
  // The command may know better what the number means where it stands.
  if (g_explain != nullptr) {
    const std::string explained = g_explain(number);
    if (!explained.empty()) fail(kExitFailed, explained);
  }
  std::string what = g_activity.empty() ? std::string("the dictionary") : g_activity;
  // The system's cause of the last write that failed, when one did: a full
  // disk, an I/O error, a refusal.
  const int cause = file_last_write_error();
  fail(kExitFailed, what + " failed: error " + std::to_string(number) + ", " + table_error_text(number) +
                        (cause >= 0                 ? std::string()
                         : number == kErrorWrite ? " (" + change_error_text(cause) + ")"
                                                 : " (a write failed: " + change_error_text(cause) + ")"));
}

}  // namespace

void fatal_report_start(const char* command) {
  g_command = command;
  runtime_set_error_report(report_table_error);
}

void fatal_activity(const std::string& activity) { g_activity = activity; }

void fatal_cleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void fatal_explain(std::string (*explain)(int number)) { g_explain = explain; }

void say_error(const std::string& message) {
  std::fflush(stdout);
  if (*g_command != '\0')
    std::fprintf(stderr, "dicmd %s: %s\n", g_command, message.c_str());
  else
    std::fprintf(stderr, "dicmd: %s\n", message.c_str());
}

void fatal_report_throw() { g_throw = true; }

void fail(int code, const std::string& message) {
  if (g_throw) {
    run_cleanup();
    throw FatalFailure{code, message};
  }
  say_error(message);
  run_cleanup();
  std::fflush(stdout);
  std::_Exit(code);
}
