// Option parsing, and the --wait option of the commands that wait.
#include "tools/dicmd/command_line.h"

#include <cstring>

#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"

namespace {

// The result points into the caller's vector, so it lasts only as long as that does; nullptr means
// no such name.
const OptionRule* by_name(const std::vector<OptionRule>& options, const std::string& name) {
  for (const OptionRule& s : options)
    if (name == s.name) return &s;
  return nullptr;
}

const OptionRule* by_letter(const std::vector<OptionRule>& options, char letter) {
  for (const OptionRule& s : options)
    if (s.letter != 0 && s.letter == letter) return &s;
  return nullptr;
}

}  // namespace

// Fills out as it goes: on false, operands and options met before the faulty argument are already
// in it.
bool parse_arguments(int argc, char** argv, int first, const std::vector<OptionRule>& options,
                     ParsedArguments* out, std::string* error) {
  bool options_end = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is too short to be an option and counts as an operand, as does everything after
    // "--".
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      out->operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const OptionRule* option;
    std::string value;
    bool has_value = false;
    if (arg[1] == '-') {
      const size_t eq = arg.find('=');
      // For "--wait=5" eq is 6, so the name is the 4 characters from position 2. "--wait=" counts
      // as having a value, an empty one.
      option = by_name(options, arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        has_value = true;
      }
      if (option == nullptr) {
        *error = "unknown option " + arg.substr(0, eq);
        return false;
      }
    } else {
      option = by_letter(options, arg[1]);
      if (option == nullptr) {
        *error = "unknown option " + arg.substr(0, 2);
        return false;
      }
      // Letters cannot be bundled: whatever follows the first is its value, or an error if it
      // takes none.
      if (arg.size() > 2) {
        if (!option->takes_value) {
          *error = "option -" + std::string(1, arg[1]) + " takes no value";
          return false;
        }
        value = arg.substr(2);
        has_value = true;
      }
    }
    if (option->takes_value && !has_value) {
      if (i + 1 >= argc) {
        *error = "option --" + std::string(option->name) + " needs a value";
        return false;
      }
      // The next argument is taken even if it starts with a dash, and skipped as an operand.
      value = argv[++i];
    } else if (!option->takes_value && has_value) {
      *error = "option --" + std::string(option->name) + " takes no value";
      return false;
    }
    // Stored under the long name whichever spelling was used; a repeated option keeps its last
    // value.
    out->options[option->name] = value;
  }
  return true;
}

bool parse_count(const std::string& text, long max, long* out) {
  // Eighteen digits stay below the limit of a 64-bit long, so the sum below cannot overflow there.
  // Leading zeros count towards the 18.
  if (text.empty() || text.size() > 18) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

long wait_option(const ParsedArguments& args) {
  constexpr long kLongestWait = 24L * 60 * 60;
  long wait = 0;
  if (args.has("wait") && !parse_count(args.value("wait"), kLongestWait, &wait))
    fail(kExitUsage, "--wait takes a number of seconds, not \"" + args.value("wait") + "\"");
  return wait;
}
