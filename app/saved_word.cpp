// An entry of the list put among the user's saved words.
#include "app/saved_word.h"

#include <string>

#include "app/answer_list.h"
#include "app/dictionary.h"
#include "app/shared_dictionary.h"
#include "app/text.h"
#include "dictionary/entry_value.h"
#include "dictionary/real_initial.h"
#include "dictionary/table_entry_index.h"
#include "dictionary/typed_word.h"
#include "dictionary/word_history.h"

CountedString save_list_entry(int line) {
  const std::string value = line >= 1 && line <= kListRows ? text_of(vars.row_keys[line - 1]) : "";
  if (value.size() < 2) {
    beep();
    return lit("");
  }
  // The headword with its real initial (ÁRBOL, stored ARBOL), as the
  // history names it: the held answers know it, an entry of the plain list
  // asks its mirror.
  unsigned char initial = 0;
  if (const LookupAnswer* answer = answer_list_row(line); answer != nullptr && answer->value == value) {
    initial = answer->initial;
  } else {
    DictionaryHold hold;
    TableEntryIndex index(&entry_field);
    initial = mirror_initial(index, value);
  }
  const std::string headword = cp850_upper_text(trim_blanks(entry_headword(with_initial(value, initial))));
  WordRecord record;
  record.direction = value[0] == kDirectionAsturian ? "ast-spa" : "spa-ast";
  const std::string typed = answer_list_typed_word();
  record.typed = lookup_utf8(trim_blanks(typed.empty() ? text_of(vars.search_word) : typed));
  record.headword = lookup_utf8(headword);
  std::string error;
  if (!saved_add(record, &error)) {
    beep();
    return cat(lit(" Nun se pudo guardar "), counted(headword), lit(" ente les pallabres guardaes."));
  }
  return cat(lit(" Guard\xA2se "), counted(headword), lit(" ente les pallabres guardaes."));
}
