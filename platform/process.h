// Outside programs on Linux: the DOS command interpreter is /bin/sh -c, and a
// DOS program "X.exe" is the program X found along PATH. Both run with the
// caller's standard streams and working directory, and the caller waits for
// them; while one runs, the caller ignores SIGINT and SIGQUIT as system()
// does, so that Ctrl-C reaches the outside program.
// Terminal modes are the caller's business: hand the terminal back to normal
// mode before starting one of these, and take it again afterwards.
#pragma once

#include <string>

inline constexpr int kProcessNotStarted = -1;

// Runs a command line through /bin/sh -c. Result: its exit status (0..255,
// 128 + n when signal n ended it), or kProcessNotStarted.
int process_run_command_line(const char* command_line);

// Starts the program named by a DOS program name ("descom.exe" is descom; a
// name without ".exe" is taken as it is) with the given arguments (argv[1..],
// ended by nullptr) and waits for it. Result: its exit status as above, or
// kProcessNotStarted when it is not found along PATH or cannot be started.
int process_start_program(const char* dos_name, const char* const* arguments);

// The program file a name stands for: a name holding "/", "\" or ":" is not
// searched; otherwise each PATH element (split on ":", an empty one being the
// working directory) joined to the name with "/", the first that is an
// executable regular file. Result: the path, or "" when there is none.
std::string process_find_program(const char* name);

// The directory of this program's own executable ("" when it cannot be
// told), where the programs and data files installed with it are found.
std::string process_own_directory();
