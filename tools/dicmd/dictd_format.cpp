// dictd databases.
#include "tools/dicmd/dictd_format.h"

#include <algorithm>

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct IndexLine {
  std::string headword;
  size_t offset;
  size_t length;
};

}  // namespace

std::string dictd_base64(unsigned long long value) {
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 64]);
    value /= 64;
  } while (value != 0);
  return out;
}

DictdDatabase dictd_database(const std::vector<HeadwordGroup>& groups, const Direction& direction) {
  DictdDatabase db;
  std::vector<IndexLine> lines;
  auto add = [&](const std::string& headword, const std::string& definition) {
    lines.push_back({headword, db.data.size(), definition.size()});
    db.data += definition;
  };
  // The descriptions of the database itself come first in the data file.
  add("00-database-short", std::string("00-database-short\n   ") + direction.title + " (dic)\n");
  add("00-database-info", std::string("00-database-info\n   The ") + direction.title +
                              " entries of the dic dictionary, exported by dicmd.\n");
  add("00-database-utf8", "00-database-utf8\n");
  add("00-database-allchars", "00-database-allchars\n");
  for (const HeadwordGroup& g : groups) {
    std::string definition = g.headword + "\n";
    for (const std::string& t : g.translations) definition += "   " + t + "\n";
    add(export_headword(g.headword), definition);
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const IndexLine& a, const IndexLine& b) { return a.headword < b.headword; });
  for (const IndexLine& l : lines)
    db.index += l.headword + "\t" + dictd_base64(l.offset) + "\t" + dictd_base64(l.length) + "\n";
  return db;
}
