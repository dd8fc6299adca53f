// The commands of dicmd, one table: what main dispatches on, what --help
// lists, and the text of each command's own --help.
//
// Errors in dicmd: a command that cannot go on calls fail (fatal_report.h):
// one line on standard error, "dicmd COMMAND: what failed", the clean-up of
// a writing command, and an exit code of exit_status.h.  The table layer's
// error exit becomes such a line too (exit 5).  The helpers below a command
// answer with a result and a problem text, and the command decides the
// exit code; nothing else ends the program.  What is no failure but the
// user must know (an import line not stored, a wait, the analyser missing)
// is one line on standard error in the same form, through say_error, and
// the command goes on.
#pragma once

#include <vector>

#include "tools/dicmd/command_line.h"

struct Command {
  const char* name;
  const char* summary;                // one line for the list of commands
  const char* usage;                  // the command's --help, after its first line
  std::vector<OptionRule> options;    // --help is added to every command
  const char* operand;                // what it takes, for a command that needs
                                      // at least one operand; null for none
  int (*run)(const ParsedArguments& args);
};

int run_look(const ParsedArguments& args);
int run_forms(const ParsedArguments& args);
int run_export(const ParsedArguments& args);
int run_import(const ParsedArguments& args);
int run_check(const ParsedArguments& args);
int run_repair(const ParsedArguments& args);
int run_share(const ParsedArguments& args);
int run_prune(const ParsedArguments& args);
int run_history(const ParsedArguments& args);
int run_saved(const ParsedArguments& args);
int run_read(const ParsedArguments& args);

// All commands, in the order --help lists them.
const std::vector<Command>& commands();
