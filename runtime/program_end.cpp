// The ways out of a program, the error exit and the normal end with its
// clean-up, and the return-point stack (runtime/program.h).
#include "runtime/program.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/error_numbers.h"
#include "runtime/serial.h"

// Both ways out meet in runtime_cleanup: error_exit records the number, has table locks released
// and reports, then ends through program_exit, as does a return-point stack that overflows or is
// popped when empty.
int16_t serial_active = 0;
int16_t last_error_number = 0;

namespace {

constexpr int kReturnStackSize = 100;
int16_t return_stack[kReturnStackSize];
// Also the index of the next free slot: at 100 the next push ends the program with error 5.
int return_count = 0;

void (*table_release_locks)() = nullptr;
void (*table_close_all)() = nullptr;
void (*error_report)(int number) = nullptr;

}  // namespace

void runtime_set_table_hooks(void (*release_locks)(), void (*close_all)()) {
  table_release_locks = release_locks;
  table_close_all = close_all;
}

void runtime_set_error_report(void (*report)(int number)) { error_report = report; }

void error_exit(int number) {
  last_error_number = static_cast<int16_t>(number);
  // Locks go before the report, which may wait for a key and would keep other users of the tables
  // locked out meanwhile.
  if (table_release_locks != nullptr) table_release_locks();
  if (error_report != nullptr)
    error_report(number);
  else
    std::fprintf(stderr, "Error %d\n", number);
  program_exit(number);
}

void program_exit(int code) {
  runtime_cleanup();
  std::exit(code);
}

void runtime_cleanup() {
  // serial_active stays 1 afterwards; on a repeated call serial_stop itself returns early, as the
  // port is no longer set up.
  if (serial_active == 1) serial_stop();
  if (table_close_all != nullptr) table_close_all();
}

void return_push(int16_t point) {
  if (return_count == kReturnStackSize) error_exit(kErrorStackFull);
  return_stack[return_count++] = point;
}

int16_t return_pop() {
  if (return_count == 0) error_exit(kErrorStackEmpty);
  return return_stack[--return_count];
}
