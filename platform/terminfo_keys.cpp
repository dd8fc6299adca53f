/*
 * Pairs the terminfo string of each key in a fixed table with the DOS bytes it stands for, using
 * the terminal already set up or else loading one; if that fails the list is empty.
 */
#include "platform/terminfo_keys.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace {

struct Capability {
  const char* name;
  unsigned char scan;
};

constexpr Capability kCapabilities[] = {
    {"kf1", 0x3B},   {"kf2", 0x3C},   {"kf3", 0x3D},   {"kf4", 0x3E},   {"kf5", 0x3F},
    {"kf6", 0x40},   {"kf7", 0x41},   {"kf8", 0x42},   {"kf9", 0x43},   {"kf10", 0x44},
    {"khome", 0x47}, {"kend", 0x4F},  {"kpp", 0x49},   {"knp", 0x51},   {"kdch1", 0x53},
    {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B}, {"kcuf1", 0x4D},
};

}  // namespace

std::vector<TerminfoKey> terminfo_keys() {
  std::vector<TerminfoKey> keys;
  if (cur_term == nullptr) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return keys;
  }
  for (const Capability& c : kCapabilities) {
    const char* s = tigetstr(c.name);
    // ESC alone is skipped as well: it would be taken for the Esc key.
    if (s == nullptr || s == reinterpret_cast<const char*>(-1) || s[0] != '\x1b' || s[1] == '\0') continue;
    // Built from a character list because a C string would end at the leading 00h.
    keys.push_back({s, std::string{'\0', static_cast<char>(c.scan)}});
  }
  return keys;
}
