// How dicmd reports a failure: one line on stderr, "dicmd COMMAND: what
// failed", and an exit code of exit_status.h.  The table layer ends the
// program through error_exit on a failing file operation; fatal_report_start
// turns that into such a line naming the activity under way (set with
// fatal_activity) and exit code 5, after running the clean-up registered
// with fatal_cleanup (a writing command deletes its working files there).
#pragma once

#include <string>

// Names the command for every message, and takes over the error exit.
void fatal_report_start(const char* command);

// What the program is doing now, for a message of the error exit
// ("appending to AUX$$$", "reading DICCIO.dtc").
void fatal_activity(const std::string& activity);

// Run once before the program ends through a failure; null for none.
void fatal_cleanup(void (*cleanup)());

// Asked first at an error exit of the table layer: the whole message for
// that error number, or "" for the usual one; null for none.
void fatal_explain(std::string (*explain)(int number));

// Writes "dicmd COMMAND: message" on stderr.
void say_error(const std::string& message);

// say_error, the clean-up, then the exit code.
[[noreturn]] void fail(int code, const std::string& message);

// A program that goes on after a failed read (the dicod module, which
// answers the next query) has fail throw this instead, writing nothing and
// ending nothing; the clean-up still runs.
struct FatalFailure {
  int code;
  std::string message;
};
void fatal_report_throw();
