// Phrase databases.
#include "tools/dicmd/phrase_export.h"

#include <cstring>

namespace {

// Supplies the parts of one direction's phrase database: its name, its groups, the text of a
// definition and the descriptions. A name is recognised by building each direction's name and
// comparing, so this suffix is the one place that sets its form.
constexpr char kSuffix[] = "-phrases";

}  // namespace

std::string phrase_database_name(const Direction& direction) { return std::string(direction.name) + kSuffix; }

const Direction* phrase_database_direction(const std::string& name) {
  for (const Direction& d : kDirections)
    if (name == phrase_database_name(d)) return &d;
  return nullptr;
}

std::vector<HeadwordGroup> phrase_groups(const PhraseBook& book, const Direction& direction) {
  std::vector<HeadwordGroup> groups;
  for (const Phrase& p : book.phrases) {
    if (p.direction != direction.letter) continue;
    // Only neighbours are joined: headwords A, A, B, A give three groups, the first with two
    // translations. A phrase of the other direction in between does not part a group, as it is
    // skipped before this test.
    if (groups.empty() || groups.back().headword != p.headword) groups.push_back({p.headword, p.headword, {}});
    groups.back().translations.push_back(p.translation);
  }
  return groups;
}

std::string phrase_definition(const HeadwordGroup& group) {
  // Headword "a b" with translations x and y gives three lines: "a b", "   x" and "   y", each
  // ended by a newline.
  std::string definition = group.headword + "\n";
  for (const std::string& t : group.translations) definition += "   " + t + "\n";
  return definition;
}

std::string phrase_short_description(const Direction& direction) {
  return std::string(direction.title) + " phrases (dic, apertium-spa-ast)";
}

std::string phrase_description(const Direction& direction, const PhraseBook& book) {
  return std::string("   The ") + direction.title +
         " phrases of the dic dictionary: the phrases of\n"
         "   the bilingual dictionary that its entries cannot hold (a headword\n"
         "   of several words, or longer than an entry's), a source of its own.\n"
         "\n"
         "   Source: " + book.source + "\n" +
         "   Licence: " + book.licence + "\n";
}
