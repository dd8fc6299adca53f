// The options and operands of one command: "--name", "--name=value",
// "--name value", "-x", "-x value", "-xvalue"; "--" ends the options.
#pragma once

#include <map>
#include <string>
#include <vector>

struct OptionRule {
  const char* name;    // long name without "--"
  char letter;         // short letter, 0 for none
  bool takes_value;
};

struct ParsedArguments {
  std::map<std::string, std::string> options;  // by long name; "" for a flag
  std::vector<std::string> operands;
  bool has(const char* name) const { return options.count(name) != 0; }
  std::string value(const char* name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
};

// Parses argv[first..argc).  False with a message in *error on an unknown
// option or a missing value.
bool parse_arguments(int argc, char** argv, int first, const std::vector<OptionRule>& options,
                     ParsedArguments* out, std::string* error);

// A whole non-negative number (at most max); false when the text is none.
bool parse_count(const std::string& text, long max, long* out);

// The --wait SECONDS of a command that waits for a dictionary in use: its
// seconds (at most a day), 0 without it; a value that is no number of
// seconds ends the command with exit 2.
long wait_option(const ParsedArguments& args);
