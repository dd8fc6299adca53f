// The words of running text: letters, inner apostrophes and hyphens,
// elisions, and what is skipped.
#include "dictionary/running_text.h"

#include <cstdint>
#include <vector>

namespace {

// One code point of the text with where it lies.
struct Point {
  char32_t c;
  std::size_t at, size;
};

// Decodes UTF-8; a byte that starts no valid sequence is U+FFFD.
std::vector<Point> decode(const std::string& s) {
  std::vector<Point> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = n != 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    out.push_back({c, i, n});
    i += n;
  }
  return out;
}

bool is_letter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x300 && c <= 0x36F) return true;   // combining accents
  if (c >= 0x1E00 && c <= 0x1EFF) return true;  // ḷ, ḥ and their kin
  return false;
}
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_apostrophe(char32_t c) { return c == '\'' || c == 0x2019 || c == 0x02BC; }
bool is_hyphen(char32_t c) { return c == '-' || c == 0x2010 || c == 0x2011; }
bool is_blank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 || c == 0x2009 ||
         c == 0x202F;
}

// The full words of the elisions, before an apostrophe and after one.
const char* elided_before(const std::string& lower) {
  static const char* const kBefore[][2] = {{"d", "de"}, {"l", "el"}, {"qu", "que"}, {"n", "en"},
                                           {"m", "me"}, {"t", "te"}, {"s", "se"}};
  for (const auto& e : kBefore)
    if (lower == e[0]) return e[1];
  return nullptr;
}
const char* elided_after(const std::string& lower) {
  static const char* const kAfter[][2] = {{"l", "el"}, {"los", "los"}, {"les", "les"}};
  for (const auto& e : kAfter)
    if (lower == e[0]) return e[1];
  return nullptr;
}

// A chunk between blanks that is an address: skipped whole.
bool is_address(const std::string& chunk) {
  if (chunk.find("://") != std::string::npos || chunk.rfind("www.", 0) == 0) return true;
  const std::size_t at = chunk.find('@');
  return at != std::string::npos && at > 0 && chunk.find('.', at) != std::string::npos;
}

// Splits a word of letters, apostrophes and hyphens into its words.
void emit_word(const std::string& text, const std::function<void(const std::string&)>& word) {
  // At hyphens first: each part on its own.
  std::vector<std::string> parts;
  const std::vector<Point> p = decode(text);
  std::size_t from = 0;
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || is_hyphen(p[i].c)) {
      const std::size_t a = from < p.size() ? p[from].at : text.size();
      const std::size_t b = i < p.size() ? p[i].at : text.size();
      if (b > a) parts.push_back(text.substr(a, b - a));
      from = i + 1;
    }
  }
  for (const std::string& part : parts) {
    const std::vector<Point> q = decode(part);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= q.size(); ++i) {
      if (i == q.size() || is_apostrophe(q[i].c)) {
        const std::size_t a = start < q.size() ? q[start].at : part.size();
        const std::size_t b = i < q.size() ? q[i].at : part.size();
        if (b > a) pieces.push_back(part.substr(a, b - a));
        start = i + 1;
      }
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const std::string lower = running_word_key(pieces[k]);
      const char* full = nullptr;
      if (pieces.size() > 1 && k + 1 < pieces.size()) full = elided_before(lower);
      if (full == nullptr && pieces.size() > 1 && k > 0) full = elided_after(lower);
      word(full != nullptr ? std::string(full) : pieces[k]);
    }
  }
}

}  // namespace

std::string running_word_key(const std::string& word) {
  std::string out = word;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 32);
      ++i;
    }
  }
  return out;
}

void running_text_words(const std::string& text, const std::function<void(const std::string&)>& word) {
  const std::vector<Point> p = decode(text);
  std::size_t i = 0;
  const auto byte_at = [&](std::size_t k) { return k < p.size() ? p[k].at : text.size(); };
  while (i < p.size()) {
    // Markup: a tag from < to >, an entity from & to ;.
    if (p[i].c == '<') {
      std::size_t k = i + 1;
      if (k < p.size() && (is_letter(p[k].c) || p[k].c == '/' || p[k].c == '!' || p[k].c == '?')) {
        while (k < p.size() && p[k].c != '>') ++k;
        i = k + 1;
        continue;
      }
    }
    if (p[i].c == '&') {
      std::size_t k = i + 1;
      while (k < p.size() && k < i + 12 && (is_letter(p[k].c) || is_digit(p[k].c) || p[k].c == '#')) ++k;
      if (k < p.size() && p[k].c == ';' && k > i + 1) {
        i = k + 1;
        continue;
      }
    }
    if (is_blank(p[i].c)) {
      ++i;
      continue;
    }
    // A chunk up to the next blank, or to markup.
    std::size_t end = i + 1;
    while (end < p.size() && !is_blank(p[end].c) && p[end].c != '<') ++end;
    const std::string chunk = text.substr(byte_at(i), byte_at(end) - byte_at(i));
    if (!is_address(chunk)) {
      // The words of the chunk: letters with inner apostrophes and hyphens;
      // a word glued to a digit is skipped.
      std::size_t k = i;
      while (k < end) {
        if (!is_letter(p[k].c)) {
          ++k;
          continue;
        }
        std::size_t w = k;
        while (w < end && (is_letter(p[w].c) || ((is_apostrophe(p[w].c) || is_hyphen(p[w].c)) && w + 1 < end &&
                                                 is_letter(p[w + 1].c) && w > k)))
          ++w;
        // A word glued to a digit is no word, nor one that follows a % or
        // a $ (a program's placeholder: %s, %1$s).
        const bool glued = (k > i && (is_digit(p[k - 1].c) || p[k - 1].c == '%' || p[k - 1].c == '$')) ||
                           (w < end && is_digit(p[w].c));
        if (!glued) emit_word(text.substr(byte_at(k), byte_at(w) - byte_at(k)), word);
        k = w;
      }
    }
    i = end;
  }
}
