// Key names looked up by number and by name.
#include "tools/pancomp/key_names.h"

namespace {

// Reads key names as fixed-width slices of one shared table, and finds a number by comparing each
// slice, without its padding, with the wanted name.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The view points into the table and n is not checked, so the caller must keep it in range.
std::string_view pancomp_key_name(int n) {
  return std::string_view(key_names + n * kKeyNameSize, kKeyNameSize);
}

int pancomp_key_number(const char* name, int length) {
  for (int n = 0; n < kPancompKeyCount; ++n) {
    std::string_view candidate = pancomp_key_name(n);
    while (!candidate.empty() && candidate.back() == ' ') candidate.remove_suffix(1);
    if (static_cast<int>(candidate.size()) != length) continue;
    int k = 0;
    while (k < length && lower(candidate[k]) == lower(name[k])) ++k;
    if (k == length) return n;
  }
  return -1;
}
