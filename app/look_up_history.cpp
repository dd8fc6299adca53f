// A look-up of the dictionary program put into the user's history.
#include "app/look_up_history.h"

#include "dictionary/entry_value.h"
#include "dictionary/typed_word.h"
#include "dictionary/word_history.h"
#include "platform/cp850.h"

void keep_look_up(char direction, const std::string& typed, const std::string& headword, const std::string& lemma,
                  const std::string& reading) {
  if (!history_kept()) return;
  WordRecord r;
  r.direction = direction == kDirectionAsturian ? "ast-spa" : "spa-ast";
  r.typed = lookup_utf8(trim_blanks(typed));
  // Shown in proper capitals, as the screens show stored text.
  r.headword = lookup_utf8(cp850_upper_text(trim_blanks(headword)));
  r.lemma = lemma;
  r.reading = reading;
  std::string error;
  (void)history_add(r, &error);
}
