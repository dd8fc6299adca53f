// The spellings under which an exported entry is found.  A headword is
// shown in proper capitals (the stored text upper-cases only a-z: CASáU is
// shown CASÁU), and found also in lower case and without accents.  Where the
// stored headword is not the word's real spelling — an accented initial made
// plain (ARBOL for árbol, NU for ñu), a word cut to the 15 characters of a
// headword, an Asturian letter CP850 lacks — the real spelling is taken from
// the word list the dictionary was installed from, and it finds the entry
// too.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// The real spellings of the word list's headwords whose stored form differs
// from them, keyed by direction letter + stored headword (UTF-8, without
// its padding).
class RealSpellings {
 public:
  // Reads the dictd word list (index and data file) of the installation;
  // false, leaving the set empty and *problem naming the file and what is
  // wrong, when it cannot be read.
  bool load(const std::string& index_path, const std::string& data_path, std::string* problem);
  // The real spellings of a stored headword, none when it is spelled so.
  const std::set<std::string>& of(char direction, const std::string& stored_utf8) const;
  void add(char direction, const std::string& stored_utf8, const std::string& real_utf8);

  // The capital (CP850) of the accented initial that the word list spells
  // the headword of this entry value with, where its pairs agree on one;
  // 0 otherwise (the mirror entry may tell it: dictionary/real_initial.h).
  unsigned char initial_of(const std::string& value_cp850) const;
  // A pair of the word list: headword and translation as stored (CP850),
  // the first letter of the headword as the list spells it.
  void add_initial(char direction, const std::string& headword_cp850, const std::string& translation_cp850,
                   unsigned char first);

 private:
  std::map<std::string, std::set<std::string>> spellings_;
  // By direction, headword and translation, as accent_case_key gives them:
  // the capitals of the initials the list spells it with (0 for a plain one).
  std::map<std::string, std::set<unsigned char>> initials_;
};

// Where the installation's word list lies: $DIC_FREEDICT_DIR, else the
// folder the build found it in; the two files of the Castilian-Asturian
// list.
std::string word_list_index_path();
std::string word_list_data_path();

// UTF-8 text in proper capitals, in lower case, and in lower case without
// accents (the Asturian letters with a dot below become their base letter).
std::string shown_text(const std::string& stored_utf8);
std::string lower_text(const std::string& utf8);
std::string plain_text(const std::string& utf8);

// The other spellings that find a headword: the lower-case and the plain
// forms of the shown headword and of each real spelling, in that order,
// without repeats and without the shown form itself.
std::vector<std::string> alternate_spellings(char direction, const std::string& stored_utf8,
                                             const RealSpellings& real);
