// The phrases panel: a framed box over rows 4 to 24, its cells saved before
// and drawn back after, as the forms panel's.
#include "app/phrases_panel.h"

#include <string>
#include <vector>

#include "app/dictionary.h"
#include "app/text.h"
#include "dictionary/entry_value.h"
#include "dictionary/lookup.h"
#include "dictionary/phrase_file.h"
#include "platform/cp850.h"
#include "screen/saved_area.h"

namespace {

constexpr int kTop = 4;
constexpr int kLeft = 3;
constexpr int kHeight = 21;
constexpr int kWidth = 76;
// With the values above this gives 16 phrases a page, in rows 6 to 21; the source takes row 22,
// the keys row 23 and the bottom border row 24.
constexpr int kRowsAPage = kHeight - 5;  // a title, a source line, a key line and two borders
// Two cells of 36 and the leading blank fill 73 of the 74 columns between the borders.
constexpr int kTextWidth = 36;
constexpr char kBoxAttribute[] = "Nc";   // black on cyan, as the help panels

// A UTF-8 text in CP850, cut or padded to width.
CountedString cell(const std::string& utf8, int width) { return pad(counted(lookup_cp850(utf8)), width); }

// Every row is written on each call, blank ones too, so a short last page leaves nothing of the
// page before it.
void draw_box(const std::string& title, const std::vector<const Phrase*>& phrases, size_t first,
              const std::string& source) {
  const std::string top = "\xDA" + std::string(kWidth - 2, '\xC4') + "\xBF";
  const std::string bottom = "\xC0" + std::string(kWidth - 2, '\xC4') + "\xD9";
  say_at(counted(top), kTop, kLeft, lit(kBoxAttribute));
  // The text is padded or cut to the inside width, so a long title cannot run over the right
  // border.
  const auto row = [](int r, CountedString text) {
    say_at(lit("\xB3"), r, kLeft, lit(kBoxAttribute));
    say_at(pad(text, kWidth - 2), r, kLeft + 1, lit(kBoxAttribute));
    say_at(lit("\xB3"), r, kLeft + kWidth - 1, lit(kBoxAttribute));
  };
  row(kTop + 1, cat(lit(" "), counted(lookup_cp850(title))));
  for (int i = 0; i < kRowsAPage; ++i) {
    const size_t n = first + static_cast<size_t>(i);
    if (n < phrases.size())
      row(kTop + 2 + i,
          cat(cat(lit(" "), cell(phrases[n]->headword, kTextWidth)), cell(phrases[n]->translation, kTextWidth)));
    else
      row(kTop + 2 + i, lit(""));
  }
  row(kTop + kHeight - 3, cat(lit(" "), cell(source, kWidth - 3)));
  row(kTop + kHeight - 2, counted(lookup_cp850(" PgDn/PgUp: m\u00e1s frases    Esc/RETURN: tornar a la llista")));
  say_at(counted(bottom), kTop + kHeight - 1, kLeft, lit(kBoxAttribute));
}

// The key code of the next special key (characters are skipped).
int next_special_key() {
  for (;;) {
    KeyEvent event = key_read();
    const int kind = event[0];
    const int code = event[2];
    temp_release();
    if (kind == kKeySpecial) return code;
    // RETURN comes as a character; it is turned into its key code so that the caller compares
    // codes only.
    if (kind == kKeyChar && event[1] == '\r') return kCodeReturn;
  }
}

void say_on_line_25(const std::string& utf8) {
  beep();
  say_at(pad(counted(lookup_cp850(utf8)), 80), 25, 1, lit("Nc"));
}

}  // namespace

void show_word_phrases() {
  const int line = static_cast<int>(vars.selected_row);
  if (line < 1 || line > kListRows) return;
  const std::string value = text_of(vars.row_keys[line - 1]);
  // The first byte is the direction, so a shorter value holds no headword.
  if (value.size() < 2) return;
  PhraseBook book;
  std::string problem;
  if (!phrase_file_read(book, &problem)) {
    say_on_line_25(problem.empty() ? "Nun hai ficheru de frases (DICCIO.frs): dic prune lu fai" : problem);
    return;
  }
  const std::string headword = entry_headword(value);
  // These are pointers, not copies: keep book in scope as long as the panel pages through them.
  const std::vector<const Phrase*> phrases = book.with_word(value[0], headword);
  // Capitals are made while the text is still CP850; the messages and the title are put together
  // in UTF-8 and converted when drawn.
  const std::string shown = lookup_utf8(cp850_upper_text(headword));
  if (phrases.empty()) {
    say_on_line_25("Nun hai frases con " + shown);
    return;
  }
  const std::string title = "Frases con " + shown + " (" + std::to_string(phrases.size()) + ")";
  SavedArea saved;
  // Without the saved cells the list could not be put back, so nothing is drawn.
  if (!area_save(&saved, kTop, kLeft, kHeight, kWidth)) return;
  size_t first = 0;
  for (;;) {
    draw_box(title, phrases, first, book.source);
    const int code = next_special_key();
    if (code == kCodeEsc || code == kCodeReturn) break;
    // With 40 phrases first goes 0, 16, 32; there 32 + 16 is not below 40, so another PgDn only
    // beeps.
    if (code == kCodePgDn && first + kRowsAPage < phrases.size()) {
      first += kRowsAPage;
    } else if (code == kCodePgUp && first >= static_cast<size_t>(kRowsAPage)) {
      // first moves only in whole pages, and the test for a full page before it keeps the unsigned
      // value from wrapping below zero.
      first -= kRowsAPage;
    } else if (code == kCodePgDn || code == kCodePgUp) {
      beep();
    }
  }
  // The cells go back to the screen before their storage is given up.
  area_restore(&saved);
  area_free(&saved);
}
