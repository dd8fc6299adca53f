// Start-up, the two ways out, and the return-point stack.  Every program of
// the run-time library calls runtime_start first and ends through
// program_exit, directly or by way of error_exit; nothing in the library
// throws.
//
// Errors in the run-time layer: a condition the program cannot go on from
// ends it through error_exit(number), with a number of error_numbers.h that
// is also the exit code; everything else has no failure to report (string
// and number operations cut or clamp their results).  The layers above
// follow the same numbers.
#pragma once

#include <cstdint>

// Process-wide run-time state.
extern int16_t colour_mode;        // 1 colour attribute rules, 0 monochrome table
extern int16_t serial_active;      // 1 once a /C option started the serial line
extern int16_t last_error_number;  // number given to the latest error_exit

// argc/argv as given to main; [var_area_start, var_area_end) is the
// application's variable block restored from a resume file (end null: none).
void runtime_start(int argc, char** argv, void* var_area_start, void* var_area_end);

// Fatal error: table locks released, the error reported (on line 25 with a
// key wait, once the screen layer is connected), exit code = number.
[[noreturn]] void error_exit(int number);

// How error_exit reports a fatal error before the program ends through
// program_exit(number). The screen layer connects its line-25 message and
// key wait at start-up (screen/error_display.h); a program without a screen
// (the command-line tools) sets a report of its own. With none, one line on
// standard error. Null puts that line back.
void runtime_set_error_report(void (*report)(int number));

// Where the screen image of a resume file goes: count cells of (character,
// attribute) in row-major order. The screen layer connects its screen copy;
// with none, the image is read and dropped.
void runtime_set_resume_screen(void (*load)(const uint16_t* cells, int count));

// Normal end: runtime_cleanup, then exit(code).
[[noreturn]] void program_exit(int code);

// Stops the serial line and releases and closes every table.
void runtime_cleanup();

// Return points of the application's nested subroutine calls (100 deep).
void return_push(int16_t point);   // full: error_exit(5)
int16_t return_pop();              // empty: error_exit(6)

// The table layer registers its clean-up here, so that the exits can release
// table locks and close tables without the core depending on that layer.
//   release_locks: for every declared table with a lock held, unlock once and
//                  set its lock depth to 0 (error_exit, step 2).
//   close_all:     release_locks and table_close for every table, in list
//                  order (runtime_cleanup).
void runtime_set_table_hooks(void (*release_locks)(), void (*close_all)());
