// dictd databases.
#include "tools/dicmd/dictd_format.h"

#include <algorithm>
#include <set>

#include "platform/cp850.h"

namespace {

// Builds the index and data texts of a dictd database from the headword groups of one direction,
// along with the descriptions stored in it. dictd_database appends each definition to the data and
// keeps its place as an IndexLine. The data only grows, so an offset stays right once noted. The
// lines are sorted and written out through dictd_base64 only when the last one has been added.
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct IndexLine {
  std::string headword;
  size_t offset;
  size_t length;
};

}  // namespace

// Takes the lowest digit first and puts each next one in front, without padding: 200 is 3 * 64 +
// 8, which gives "DI". The loop body runs at least once, so 0 becomes "A" and not an empty field.
std::string dictd_base64(unsigned long long value) {
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 64]);
    value /= 64;
  } while (value != 0);
  return out;
}

DictdDatabase dictd_database(const std::vector<HeadwordGroup>& groups, const Direction& direction,
                             const RealSpellings& real) {
  DictdDatabase db;
  std::vector<IndexLine> lines;
  auto add = [&](const std::string& headword, const std::string& definition) {
    lines.push_back({headword, db.data.size(), definition.size()});
    db.data += definition;
  };
  // The descriptions of the database itself come first in the data file.
  add("00-database-short", std::string("00-database-short\n   ") + direction.title + " (dic)\n");
  add("00-database-info", std::string("00-database-info\n") + export_description(direction));
  add("00-database-utf8", "00-database-utf8\n");
  add("00-database-allchars", "00-database-allchars\n");
  const size_t described = lines.size();
  for (const HeadwordGroup& g : groups) {
    const std::string definition = headword_definition(g.shown, g.translations);
    const size_t offset = db.data.size();
    db.data += definition;
    // The server folds the case of what it is asked: its index lines are
    // in lower case, one for each spelling that finds the entry, the shown
    // one first.  Spellings that differ only in accents (arbol, árbol) give
    // one line, the shown one's: the server lists every line a match meets
    // (a near one, a prefix), and two lines of one article answered it twice.
    std::vector<std::string> spellings;
    const auto take = [&](const std::string& s) {
      if (lower_text(s) != s) return;
      for (const std::string& kept : spellings)
        if (plain_text(kept) == plain_text(s)) return;
      spellings.push_back(s);
    };
    take(lower_text(g.shown));
    for (const std::string& s : alternate_spellings(direction.letter, g.headword, real)) take(s);
    for (const std::string& s : spellings) lines.push_back({s, offset, definition.size()});
  }
  // The characters of the headwords, which the server's near-spelling
  // searches put in and change.
  std::set<char32_t> alphabet;
  for (size_t k = described; k < lines.size(); ++k) {
    const std::string& h = lines[k].headword;
    const auto* p = reinterpret_cast<const unsigned char*>(h.data());
    for (size_t i = 0; i < h.size();) {
      char32_t ch;
      const int n = utf8_decode(p + i, h.size() - i, &ch);
      if (n <= 0) break;
      alphabet.insert(ch);
      i += static_cast<size_t>(n);
    }
  }
  std::string letters;
  for (char32_t ch : alphabet) utf8_append(ch, letters);
  // Unlike the other descriptions, the server takes this one's text whole:
  // it has no heading line.
  add("00-database-alphabet", letters + "\n");
  std::stable_sort(lines.begin(), lines.end(),
                   [](const IndexLine& a, const IndexLine& b) { return a.headword < b.headword; });
  for (const IndexLine& l : lines)
    db.index += l.headword + "\t" + dictd_base64(l.offset) + "\t" + dictd_base64(l.length) + "\n";
  return db;
}

std::string export_description(const Direction& direction) {
  return std::string("   The ") + direction.title +
         " entries of the dic dictionary, exported by dicmd: headwords in\n"
         "   capitals with their real initial, found also in lower case and,\n"
         "   where the stored headword is cut, under the real spelling.\n"
         "\n" +
         word_list_source();
}

std::string word_list_source() {
  return "   The word list comes from FreeDict's Spanish-Asturian dictionary\n"
         "   (spa-ast), as Debian packages it in dict-freedict-spa-ast; it is\n"
         "   available under the GNU General Public License, version 3 or any\n"
         "   later version (GPL-3+), as that package's copyright file states.\n"
         "   Words added by the dictionary's users are theirs.\n";
}

std::string headword_definition(const std::string& headword_utf8, const std::vector<std::string>& translations_utf8) {
  std::string definition = shown_text(headword_utf8) + "\n";
  for (const std::string& t : translations_utf8) definition += "   " + shown_text(t) + "\n";
  return definition;
}
