// The history of look-ups as a list to pick a word from.
#include "app/history_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/dictionary.h"
#include "app/text.h"
#include "dictionary/lookup.h"
#include "screen/saved_area.h"

namespace {

constexpr int kTop = 9;
constexpr int kLeft = 3;
constexpr int kHeight = 15;  // a border, the title, ten lines, a blank, the keys, a border
constexpr int kWidth = 76;
constexpr int kFirstRow = kTop + 2;  // row of line 1: 11, as the list of entries
constexpr int kTypedWidth = 24;
constexpr int kHeadwordWidth = 24;
constexpr int kLanguageWidth = 12;
constexpr char kBoxAttribute[] = "liZ";  // the list's colours
constexpr char kBarAttribute[] = "lR";

// A UTF-8 text in CP850, cut or padded to width.
CountedString cell(const std::string& utf8, int width) { return pad(counted(lookup_cp850(utf8)), width); }

void box_row(int row, ConstCountedString text, const char* attribute) {
  say_at(lit("\xB3"), row, kLeft, lit(kBoxAttribute));
  say_at(pad(text, kWidth - 2), row, kLeft + 1, lit(attribute));
  say_at(lit("\xB3"), row, kLeft + kWidth - 1, lit(kBoxAttribute));
}

// The text of a record's line: the word, the headword it reached (or that
// it found nothing), the language and the day.
CountedString record_line(const WordRecord& r) {
  const std::string language = r.direction == "ast-spa" ? "asturianu" : "castell\u00e1n";
  CountedString text = cat(lit(" "), cell(r.typed, kTypedWidth), cell(r.found() ? r.headword : "(nun ta)", kHeadwordWidth));
  return cat(text, cell(language, kLanguageWidth), cell(r.time.substr(0, 10), 10));
}

void draw(const std::vector<WordRecord>& records, size_t first, int bar) {
  const size_t pages = (records.size() + kListRows - 1) / kListRows;
  const std::string top = "\xDA" + std::string(kWidth - 2, '\xC4') + "\xBF";
  const std::string bottom = "\xC0" + std::string(kWidth - 2, '\xC4') + "\xD9";
  say_at(counted(top), kTop, kLeft, lit(kBoxAttribute));
  const std::string title = " Pallabres buscaes, la postrera primero";
  const std::string page = "p\u00e1xina " + std::to_string(first / kListRows + 1) + "/" + std::to_string(pages) + " ";
  box_row(kTop + 1, cat(cell(title, kWidth - 2 - static_cast<int>(page.size()) + 1), counted(lookup_cp850(page))),
          kBoxAttribute);
  for (int line = 1; line <= kListRows; ++line) {
    const size_t n = first + static_cast<size_t>(line - 1);
    box_row(kFirstRow + line - 1, n < records.size() ? record_line(records[n]) : lit(""),
            line == bar && n < records.size() ? kBarAttribute : kBoxAttribute);
  }
  box_row(kFirstRow + kListRows, lit(""), kBoxAttribute);
  box_row(kTop + kHeight - 2,
          counted(lookup_cp850(" Flechas/PgDn/PgUp: mover   RETURN: buscala otra vegada   Esc: tornar")), kBoxAttribute);
  say_at(counted(bottom), kTop + kHeight - 1, kLeft, lit(kBoxAttribute));
}

// The key code of the next special key (characters are skipped, but for
// the RETURN character).
int next_special_key() {
  for (;;) {
    KeyEvent event = key_read();
    const int kind = event[0];
    const int code = event[2];
    const int character = event[1];
    temp_release();
    if (kind == kKeySpecial) return code;
    if (kind == kKeyChar && character == '\r') return kCodeReturn;
  }
}

// Line 25 of the main screen, drawn when it comes back.
void tell(const char* utf8) { note_for_main_screen(counted(lookup_cp850(utf8))); }

}  // namespace

bool history_list_choose(WordRecord* chosen) {
  std::vector<WordRecord> records;
  std::string error;
  if (!history_read(&records, &error)) {
    beep();
    tell(" Nun se pudo lleer l'historial de pallabres buscaes.");
    return false;
  }
  if (records.empty()) {
    beep();
    tell(" Ent\u00e1 nun hai pallabres buscaes nel historial.");
    return false;
  }
  std::reverse(records.begin(), records.end());  // newest first
  SavedArea saved;
  if (!area_save(&saved, kTop, kLeft, kHeight, kWidth)) return false;
  size_t first = 0;
  int bar = 1;
  bool picked = false;
  for (;;) {
    draw(records, first, bar);
    const int shown = static_cast<int>(std::min<size_t>(kListRows, records.size() - first));
    const int code = next_special_key();
    if (code == kCodeEsc) break;
    if (code == kCodeReturn) {
      *chosen = records[first + static_cast<size_t>(bar - 1)];
      picked = true;
      break;
    }
    switch (code) {
      case kCodeUp: bar = bar > 1 ? bar - 1 : shown; break;
      case kCodeDown: bar = bar < shown ? bar + 1 : 1; break;
      case kCodePgDn:
        if (first + kListRows < records.size()) {
          first += kListRows;
          bar = 1;
        } else {
          beep();
        }
        break;
      case kCodePgUp:
        if (first >= static_cast<size_t>(kListRows)) {
          first -= kListRows;
          bar = 1;
        } else {
          beep();
        }
        break;
      case kCodeHome:
        first = 0;
        bar = 1;
        break;
      default: break;
    }
  }
  area_restore(&saved);
  area_free(&saved);
  return picked;
}
