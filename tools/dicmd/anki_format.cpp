// The flashcard file: header lines and one note a line.
#include "tools/dicmd/anki_format.h"

#include "dictionary/word_forms.h"

std::string anki_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Only a field holding a tab, quote or line end is wrapped, and its inner quotes are doubled: a"b
// comes out as "a""b".
std::string anki_field(const std::string& html) {
  if (html.find_first_of("\t\"\r\n") == std::string::npos) return html;
  std::string out = "\"";
  for (char c : html) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string anki_text(const std::vector<WordAnswer>& answers) {
  std::string out =
      "#separator:tab\n"
      "#html:true\n"
      "#notetype:Basic\n"
      "#deck:Dic\n"
      "#columns:Front\tBack\tTags\n"
      "#tags column:3\n";
  for (const WordAnswer& a : answers) {
    // Words that reached no entry get no note, so the file can hold fewer notes than there are
    // answers.
    if (!a.record.found()) continue;
    std::string back;
    // Each translation is escaped before the <br> is joined on, so the break stays a tag while a <
    // in the text turns into an entity.
    for (const std::string& t : a.translations) back += (back.empty() ? "" : "<br>") + anki_html(t);
    if (!a.record.lemma.empty())
      back += "<br>" + anki_html(a.record.headword + ": " + reading_in_words(a.record.reading, ReadingTongue::kEnglish));
    out += anki_field(anki_html(a.record.typed)) + "\t" + anki_field(back) + "\t" +
           anki_field("dic " + a.record.direction) + "\n";
  }
  return out;
}
