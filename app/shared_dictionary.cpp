// The hold of the dictionary for one action of the user.
#include "app/shared_dictionary.h"

void dictionary_hold() {
  if (!dictionary_is_shared()) return;
  table_ensure_open(&vars.dictionary);
  table_lock(&vars.dictionary);
}

void dictionary_release() {
  if (!dictionary_is_shared()) return;
  table_unlock(&vars.dictionary);
}
