// dicmd: the dictionary from the shell.  "dicmd COMMAND [OPTIONS] ..." runs
// one of the commands of commands.h on the dictionary of $DIC_HOME; the start
// command "dic" hands its first argument here when it names a command.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/dicmd/commands.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"

namespace {

// Looks the first argument up among commands(), parses what follows by that entry's option rules
// and returns what its run function returns as the exit status. The help texts are printed from
// the same command entries and exit code table, so a new entry appears in the help without a
// change here. Bad options and a missing operand end the program before run is called.
void print_exit_codes(std::FILE* out) {
  std::fputs("\nExit codes:\n", out);
  for (const ExitStatusText& e : kExitStatusTexts) std::fprintf(out, "  %d  %s\n", e.code, e.meaning);
}

void print_overview(std::FILE* out) {
  std::fputs(
      "Usage: dicmd COMMAND [OPTIONS] [ARGUMENTS]\n"
      "       dic COMMAND [OPTIONS] [ARGUMENTS]\n"
      "\n"
      "The Castilian-Asturian dictionary from the shell. The commands work on the\n"
      "dictionary in $DIC_HOME (by default ${XDG_DATA_HOME:-~/.local/share}/dic),\n"
      "the one the full-screen dictionary uses.\n"
      "\n"
      "Commands:\n",
      out);
  for (const Command& c : commands()) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
  std::fputs(
      "\n"
      "\"dicmd COMMAND --help\" tells more of each. The reading commands (look,\n"
      "forms, export, check) answer while the dictionary program runs; when it\n"
      "keeps changing the files they wait for its lock only as long as --wait\n"
      "says (by default not at all), then exit 3. The writing commands (import,\n"
      "repair) need the dictionary to themselves and wait for it only as long as\n"
      "--wait says, except an import into a shared directory, which adds its\n"
      "pairs batch by batch beside the other users.\n",
      out);
  print_exit_codes(out);
}

void print_command_help(const Command& c) {
  std::fputs(c.usage, stdout);
  std::fputs("  -h, --help      this text\n", stdout);
  print_exit_codes(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    // The same text serves two cases: without a command it goes to stderr with kExitUsage, so a
    // pipe on stdout gets nothing, while a request for help prints it to stdout and succeeds.
    print_overview(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") {
    print_overview(stdout);
    return kExitFound;
  }
  for (const Command& c : commands()) {
    if (name != c.name) continue;
    fatal_report_start(c.name);
    // A copy, so that help can be added for every command without each listing it.
    std::vector<OptionRule> options = c.options;
    options.push_back({"help", 'h', false});
    ParsedArguments args;
    std::string error;
    if (!parse_arguments(argc, argv, 2, options, &args, &error))
      fail(kExitUsage, error + " (see dicmd " + name + " --help)");
    // Comes before the operand check, so that --help alone works for a command that needs an
    // operand.
    if (args.has("help")) {
      print_command_help(c);
      return kExitFound;
    }
    // Only a missing operand is caught here; surplus ones are left to run, as in run_share.
    if (c.operand != nullptr && args.operands.empty())
      fail(kExitUsage, "the argument is missing: " + name + " takes " + c.operand + " (see dicmd " + name + " --help)");
    return c.run(args);
  }
  say_error("unknown command \"" + name + "\" (see dicmd --help)");
  return kExitUsage;
}
