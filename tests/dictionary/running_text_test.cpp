// The words of running text: letters with their accents, elisions of both
// languages, hyphens, and what is no word (numbers, addresses, markup).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/running_text.h"

namespace {

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  running_text_words(text, [&](const std::string& w) { out.push_back(w); });
  return out;
}

TEST(RunningText, SplitsAsEachLanguageWrites) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"El niño cantó, y la niña ¿qué?", {"El", "niño", "cantó", "y", "la", "niña", "qué"}},
      // Asturian elisions give their full words, before and after the
      // apostrophe, with a plain or a typographic apostrophe.
      {"L'home bebe agua d'ayeri.", {"el", "home", "bebe", "agua", "de", "ayeri"}},
      {"Dixo qu’ello ye pa'l pueblu", {"Dixo", "que", "ello", "ye", "pa", "el", "pueblu"}},
      {"vien n'Asturies m'alcuerdo", {"vien", "en", "Asturies", "me", "alcuerdo"}},
      {"nun ye", {"nun", "ye"}},
      // Hyphens split a word in its parts; a hyphen or apostrophe at an end
      // is no part of a word.
      {"diz-y -hola- 'casa'", {"diz", "y", "hola", "casa"}},
      // The letters with a dot below, and a combining accent, stay letters.
      {"ḷḷobu cafe\xcc\x81", {"ḷḷobu", "cafe\xcc\x81"}},
      // Numbers, words glued to digits, addresses and markup are skipped.
      {"25 gatos, A4 y 2ª vez", {"gatos", "y", "vez"}},
      {"mira http://ejemplo.es/casa www.casa.es ana@correo.es fin", {"mira", "fin"}},
      {"<p class=\"x\">perro</p> &amp; &#233; gato < 3", {"perro", "gato"}},
      {"Copiando %s en %1$s: %d%%", {"Copiando", "en"}},
      // Bytes that are no UTF-8 are blanks.
      {"sol\xff" "luna", {"sol", "luna"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
}

TEST(RunningText, CountsWordsLetterCaseAside) {
  EXPECT_EQ(running_word_key("ÁRBOL"), "árbol");
  EXPECT_EQ(running_word_key("Ñu"), "ñu");
  EXPECT_EQ(running_word_key("casa"), "casa");
}

}  // namespace
