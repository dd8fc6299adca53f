// The forms panel: a framed box over rows 4 to 24, its cells saved before
// and drawn back after.
#include "app/forms_panel.h"

#include <string>
#include <vector>

#include "app/answer_list.h"
#include "app/dictionary.h"
#include "app/text.h"
#include "dictionary/word_forms.h"
#include "screen/saved_area.h"

namespace {

constexpr int kTop = 4;
constexpr int kLeft = 3;
constexpr int kHeight = 21;
constexpr int kWidth = 76;
constexpr int kRowsAPage = kHeight - 4;  // a title, a key line and two borders
// A leading blank and three columns of 24 make 73 cells, which must fit in the 74 between the side
// borders; row() cuts what goes beyond.
constexpr int kLabelWidth = 24;
constexpr int kFormWidth = 24;
constexpr char kBoxAttribute[] = "Nc";   // black on cyan, as the help panels

// Short Asturian names of the tags, for the panel's first column.
struct ShortName {
  const char* tag;
  const char* name;
};
constexpr ShortName kShortNames[] = {
    {"inf", "infinitivu"},   {"ger", "xerundiu"},       {"pp", "participiu"},     {"pri", "pres. ind."},
    {"pii", "pret. imperf."}, {"ifi", "pret. indef."},  {"fti", "futuru"},         {"cni", "condicional"},
    {"prs", "pres. sux."},   {"pis", "pret. sux."},     {"imp", "imperativu"},     {"p1", "1\xC2\xAA"},
    {"p2", "2\xC2\xAA"},     {"p3", "3\xC2\xAA"},       {"sg", "sing."},           {"pl", "pl."},
    {"m", "masc."},          {"f", "fem."},             {"mf", "masc./fem."},      {"nt", "neutru"},
};

}  // namespace

// Names follow the order of the tags, joined by single blanks. A tag missing from kShortNames adds
// nothing, so the word class <vblex> drops out of the label.
std::string reading_short_label(const std::string& tags) {
  std::string out;
  size_t at = 0;
  while ((at = tags.find('<', at)) != std::string::npos) {
    const size_t end = tags.find('>', at);
    // A tag that is never closed ends the scan, and the names found so far are kept.
    if (end == std::string::npos) break;
    const std::string tag = tags.substr(at + 1, end - at - 1);
    at = end + 1;
    for (const ShortName& n : kShortNames)
      if (tag == n.tag) out += (out.empty() ? "" : " ") + std::string(n.name);
  }
  return out;
}

namespace {

// A UTF-8 text in CP850, cut or padded to width.
CountedString cell(const std::string& utf8, int width) { return pad(counted(lookup_cp850(utf8)), width); }

// One reading, with its form in each language; show_word_forms decides which language stands in
// form, the left column.
struct Line {
  std::string label, form, other;  // UTF-8
};

void draw_box(const std::string& title, const std::vector<Line>& lines, size_t first) {
  // The border bytes are already CP850 and go out as they are, while title, labels and forms are
  // UTF-8 and pass through lookup_cp850 first.
  const std::string top = "\xDA" + std::string(kWidth - 2, '\xC4') + "\xBF";
  const std::string bottom = "\xC0" + std::string(kWidth - 2, '\xC4') + "\xD9";
  say_at(counted(top), kTop, kLeft, lit(kBoxAttribute));
  const auto row = [](int r, CountedString text) {
    say_at(lit("\xB3"), r, kLeft, lit(kBoxAttribute));
    say_at(pad(text, kWidth - 2), r, kLeft + 1, lit(kBoxAttribute));
    say_at(lit("\xB3"), r, kLeft + kWidth - 1, lit(kBoxAttribute));
  };
  row(kTop + 1, cat(lit(" "), counted(lookup_cp850(title))));
  // Rows past the last line are drawn blank, to wipe what the page before left there. With 40
  // lines and first at 34, rows 6 to 11 are filled and rows 12 to 22 blanked.
  for (int i = 0; i < kRowsAPage; ++i) {
    const size_t n = first + static_cast<size_t>(i);
    if (n < lines.size())
      row(kTop + 2 + i, cat(cat(lit(" "), cell(lines[n].label, kLabelWidth)),
                            cat(cell(lines[n].form, kFormWidth), cell(lines[n].other, kFormWidth))));
    else
      row(kTop + 2 + i, lit(""));
  }
  row(kTop + kHeight - 2, counted(lookup_cp850(" PgDn/PgUp: m\u00e1s formes    Esc/RETURN: tornar a la llista")));
  say_at(counted(bottom), kTop + kHeight - 1, kLeft, lit(kBoxAttribute));
}

// The key code of the next special key (characters are skipped).
int next_special_key() {
  // RETURN typed as a character is reported as kCodeReturn too, so the caller tests key codes
  // alone.
  for (;;) {
    KeyEvent event = key_read();
    const int kind = event[0];
    const int code = event[2];
    temp_release();
    if (kind == kKeySpecial) return code;
    if (kind == kKeyChar && event[1] == '\r') return kCodeReturn;
  }
}

}  // namespace

void show_word_forms() {
  const int line = static_cast<int>(vars.selected_row);
  // selected_row counts from 1 and row_keys from 0; a row outside the list leaves the screen
  // untouched.
  if (line < 1 || line > kListRows) return;
  const std::string value = text_of(vars.row_keys[line - 1]);
  // A value starts with the direction letter, so one shorter than two characters holds no
  // headword.
  if (value.size() < 2) return;
  const Language language = headword_language(value[0]);
  std::string why;
  // Both languages are needed, since each line pairs a form with its counterpart.
  if (!word_forms_available(language, &why) || !word_forms_available(other_language(language), &why)) {
    beep();
    say_at(pad(lit("Les formes de les pallabres precisen el paquete apertium-spa-ast"), 80), 25, 1, lit("Nc"));
    return;
  }
  const std::string headword = lookup_utf8(cp850_upper_text(entry_headword(value)));
  const std::string translation = lookup_utf8(cp850_upper_text(entry_translation(value)));
  const LookupAnswer* answer = answer_list_row(line);
  // A row found through an inflected form is inflected from the lemma of its answer; other rows,
  // and those without an answer, use the headword.
  const std::string lemma = answer && answer->match == MatchKind::kForm ? answer->lemma : headword;
  const std::vector<InflectionRow> rows = inflection(language, lemma);
  // A translation of several words is not inflected, and its column stays empty.
  const std::vector<InflectionRow> other = translation.find(' ') == std::string::npos
                                               ? inflection_like(other_language(language), translation, rows)
                                               : std::vector<InflectionRow>{};
  std::vector<Line> lines;
  // The two lists are paired by position, and a shorter one for the translation leaves blanks at
  // the end.
  for (size_t i = 0; i < rows.size(); ++i)
    lines.push_back({reading_short_label(rows[i].tags), rows[i].form, i < other.size() ? other[i].form : ""});
  const bool castilian_first = language == Language::kCastilian;
  std::string title = "Formes: " + headword + " / " + translation;
  if (lines.empty()) title += "  (el xenerador nun fai formes d'esta pallabra)";
  if (!castilian_first)
    for (Line& l : lines) std::swap(l.form, l.other);  // Castilian at the left, as in the list

  SavedArea saved;
  // Saving comes before the first drawing, so a failed save returns with the list still intact.
  if (!area_save(&saved, kTop, kLeft, kHeight, kWidth)) return;
  size_t first = 0;
  for (;;) {
    draw_box(title, lines, first);
    const int code = next_special_key();
    if (code == kCodeEsc || code == kCodeReturn) break;
    // first moves by whole pages and stays below the number of lines: with 40 lines it takes 0, 17
    // and 34, and a further PgDn only beeps.
    if (code == kCodePgDn && first + kRowsAPage < lines.size()) {
      first += kRowsAPage;
    } else if (code == kCodePgUp && first >= static_cast<size_t>(kRowsAPage)) {
      // first is unsigned, and the test above keeps this subtraction from wrapping below zero.
      first -= kRowsAPage;
    } else if (code == kCodePgDn || code == kCodePgUp) {
      beep();
    }
  }
  area_restore(&saved);
  area_free(&saved);
}
