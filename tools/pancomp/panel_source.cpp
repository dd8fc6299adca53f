// Parser and writer of the panel source.
#include "tools/pancomp/panel_source.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/cp850.h"
#include "tools/pancomp/key_names.h"

namespace {

// Translates between the readable panel source and a list of panels. For parsing, the Parser takes
// one line at a time, splits it into tokens, dispatches on the first word and changes the panel
// opened last, while the current colour and monochrome attributes carry over between statements.
// An error is recorded and parsing goes on with the next line; finish has to follow the last line,
// because it closes the last panel and checks the links. Writing goes the other way and prints
// attributes only where they change. The position of a colour name in its table is the value
// stored.
const char* const kColourNames[16] = {
    "black", "blue", "green", "cyan", "red", "magenta", "brown", "white",
    "grey", "light-blue", "light-green", "light-cyan", "light-red", "light-magenta",
    "yellow", "bright-white",
};

// Monochrome flags by their weight in the table index.
const char* const kMonoNames[4] = {"inverse", "bright", "underline", "blink"};

constexpr uint8_t kDefaultColour = 0x07;  // white on black
constexpr uint8_t kDefaultMono = 0;

struct Token {
  std::string text;
  bool quoted = false;
};

class Parser {
 public:
  Parser(std::vector<PanelDef>* panels, std::vector<SourceMessage>* messages)
      : panels_(panels), messages_(messages) {}

  void line(int number, const std::string& raw) {
    line_ = number;
    std::vector<Token> tokens;
    if (!tokenize(raw, &tokens) || tokens.empty()) return;
    const std::string& word = tokens[0].text;
    if (tokens[0].quoted) return error("a statement begins with a word, not a text");
    if (word == "panel") return panel(tokens);
    // The statements below work on cur(), so they need an open panel. A rejected panel statement
    // leaves none open, and the statements after it end up here until a valid one.
    if (current_ < 0)
      return error("\"" + word + "\" before the first \"panel\"");
    if (word == "box") return box(tokens);
    if (word == "next") return next(tokens);
    if (word == "attr") return attr(tokens);
    if (word == "line") return text_line(tokens);
    error("unknown statement \"" + word + "\"");
  }

  void finish() {
    close_panel();
    std::set<int> numbers;
    // Links can point forward to panels defined later, so they are checked once all numbers are
    // known. A next of 0 counts as no link, and a missing target is only a warning.
    for (const auto& p : *panels_) numbers.insert(p.number);
    for (const auto& p : *panels_)
      if (p.header.next != 0 && !numbers.count(p.header.next))
        message(p.source_line, false,
                "panel " + std::to_string(p.number) + ": next panel " +
                    std::to_string(p.header.next) + " is not in this source");
    if (panels_->empty()) message(line_ > 0 ? line_ : 1, true, "the source defines no panel");
  }

  bool failed() const { return failed_; }

 private:
  void message(int line, bool is_error, const std::string& text) {
    messages_->push_back(SourceMessage{line, is_error, text});
    if (is_error) failed_ = true;
  }
  void error(const std::string& text) { message(line_, true, text); }
  void warning(const std::string& text) { message(line_, false, text); }

  // Splits a line at blanks; # outside quotes starts a comment. A quote or # also ends a word, so
  // mono=1"Hi" gives two tokens. Returns false only for a text that is not closed.
  bool tokenize(const std::string& raw, std::vector<Token>* out) {
    size_t i = 0;
    while (i < raw.size()) {
      char c = raw[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
        continue;
      }
      if (c == '#') break;
      Token t;
      if (c == '"') {
        t.quoted = true;
        ++i;
        bool closed = false;
        while (i < raw.size()) {
          // Keeps the backslash and the character after it as they are, so an escaped quote does
          // not end the text. decode_text resolves the pair later.
          if (raw[i] == '\\' && i + 1 < raw.size()) {
            t.text += raw[i];
            t.text += raw[i + 1];
            i += 2;
            continue;
          }
          if (raw[i] == '"') {
            closed = true;
            ++i;
            break;
          }
          t.text += raw[i++];
        }
        if (!closed) {
          error("text without its closing quote");
          return false;
        }
      } else {
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r' &&
               raw[i] != '"' && raw[i] != '#')
          t.text += raw[i++];
      }
      out->push_back(std::move(t));
    }
    return true;
  }

  bool number(const Token& t, long low, long high, long* value) {
    if (t.quoted || t.text.empty()) {
      error("a number is expected");
      return false;
    }
    size_t k = t.text[0] == '-' ? 1 : 0;
    if (k == t.text.size()) {
      error("\"" + t.text + "\" is not a number");
      return false;
    }
    // The j > 8 test caps the token at 9 characters, sign included, so strtol cannot overflow:
    // 999999999 still fits a 32-bit long.
    for (size_t j = k; j < t.text.size(); ++j)
      if (t.text[j] < '0' || t.text[j] > '9' || j > 8) {
        error("\"" + t.text + "\" is not a number");
        return false;
      }
    *value = std::strtol(t.text.c_str(), nullptr, 10);
    if (*value < low || *value > high) {
      error(t.text + " is outside " + std::to_string(low) + ".." + std::to_string(high));
      return false;
    }
    return true;
  }

  // Runs when another panel statement comes and at the end of the source, as only then is it
  // certain that no box follows. The message points at the line where the panel began.
  void close_panel() {
    if (current_ >= 0 && !has_box_)
      message(cur().source_line, true, "panel " + std::to_string(cur().number) + " has no \"box\"");
    current_ = -1;
  }

  void panel(const std::vector<Token>& t) {
    close_panel();
    long n = 0;
    if (t.size() != 2) return error("\"panel\" takes one number");
    if (!number(t[1], 0, 32767, &n)) return;
    for (const auto& p : *panels_)
      if (p.number == n) return error("panel " + std::to_string(n) + " is defined twice");
    PanelDef def;
    def.number = static_cast<uint16_t>(n);
    def.source_line = line_;
    panels_->push_back(std::move(def));
    current_ = static_cast<int>(panels_->size()) - 1;
    has_box_ = false;
    has_next_ = false;
    // Attributes do not carry over from the previous panel. panel_source_write starts its panels
    // from the same defaults, so both must change together.
    colour_ = kDefaultColour;
    mono_ = kDefaultMono;
  }

  void box(const std::vector<Token>& t) {
    if (has_box_) return error("a panel has one \"box\"");
    if (t.size() != 5) return error("\"box\" takes top, left, bottom and right");
    long v[4];
    // The range is that of the signed bytes in the header. A box off the screen is stored as given
    // and gets only a warning.
    for (int k = 0; k < 4; ++k)
      if (!number(t[k + 1], -128, 127, &v[k])) return;
    has_box_ = true;
    cur().header.top = static_cast<int8_t>(v[0]);
    cur().header.left = static_cast<int8_t>(v[1]);
    cur().header.bottom = static_cast<int8_t>(v[2]);
    cur().header.right = static_cast<int8_t>(v[3]);
    if (v[0] < 1 || v[2] > 25 || v[1] < 1 || v[3] > 80 || v[2] < v[0] || v[3] < v[1])
      warning("the box is not a rectangle of the 80 x 25 screen");
  }

  void next(const std::vector<Token>& t) {
    if (has_next_) return error("a panel has one \"next\"");
    long n = 0;
    if (t.size() != 2) return error("\"next\" takes one number");
    if (!number(t[1], 0, 65535, &n)) return;
    has_next_ = true;
    cur().header.next = static_cast<uint16_t>(n);
  }

  bool colour(const std::string& v, uint8_t* out) {
    // Raw byte form: 0x1E gives 1 * 16 + 14 = 30. A third digit would sit at index 4 and is
    // refused by k > 3, so the value stays within a byte.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
      unsigned value = 0;
      for (size_t k = 2; k < v.size(); ++k) {
        char c = v[k];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0 || k > 3) {
          error("\"" + v + "\" is not a colour byte 0x00..0xFF");
          return false;
        }
        value = value * 16 + static_cast<unsigned>(d);
      }
      *out = static_cast<uint8_t>(value);
      return true;
    }
    std::string rest = v;
    bool blink = false;
    const std::string suffix = "+blink";
    if (rest.size() > suffix.size() && rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
      blink = true;
      rest.resize(rest.size() - suffix.size());
    }
    size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      error("a colour is FOREGROUND/BACKGROUND, e.g. yellow/blue");
      return false;
    }
    std::string fg = rest.substr(0, slash), bg = rest.substr(slash + 1);
    int f = -1, b = -1;
    // Yellow is 14 and blue is 1, so yellow/blue gives 14 | (1 << 4) = 0x1E, and +blink makes it
    // 0x9E. Backgrounds stop at the first 8 names because bit 7 is the blink flag.
    for (int k = 0; k < 16; ++k) {
      if (fg == kColourNames[k]) f = k;
      if (k < 8 && bg == kColourNames[k]) b = k;
    }
    if (f < 0) {
      error("unknown foreground colour \"" + fg + "\"");
      return false;
    }
    if (b < 0) {
      error("unknown background colour \"" + bg + "\" (black, blue, green, cyan, red, magenta, brown or white)");
      return false;
    }
    *out = static_cast<uint8_t>(f | (b << 4) | (blink ? 0x80 : 0));
    return true;
  }

  bool mono(const std::string& v, uint8_t* out) {
    // Numbers above 15 are kept with a warning; mono_text writes such values as numbers, so they
    // survive a round trip.
    if (!v.empty() && v[0] >= '0' && v[0] <= '9') {
      Token t{v, false};
      long n = 0;
      if (!number(t, 0, 255, &n)) return false;
      if (n > 15) warning("monochrome attribute " + v + " is outside the table 0..15");
      *out = static_cast<uint8_t>(n);
      return true;
    }
    if (v == "normal") {
      *out = 0;
      return true;
    }
    uint8_t index = 0;
    size_t start = 0;
    // A name sets one bit: bright+blink is 2 | 8 = 10, and a repeated name changes nothing. The <=
    // lets an empty part be looked up too, so an empty value or a trailing + is reported as
    // unknown.
    while (start <= v.size()) {
      size_t plus = v.find('+', start);
      std::string part = v.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      int k = 0;
      while (k < 4 && part != kMonoNames[k]) ++k;
      if (k == 4) {
        error("unknown monochrome attribute \"" + part + "\" (normal, or inverse, bright, underline, blink joined by +)");
        return false;
      }
      index = static_cast<uint8_t>(index | (1 << k));
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
    *out = index;
    return true;
  }

  // Reads colour= and mono= options of t[from..to).
  bool options(const std::vector<Token>& t, size_t from, size_t to, uint8_t* c, uint8_t* m) {
    // The token at index to is not looked at. An absent option leaves *c or *m at the caller's
    // value, and a later option overrides an earlier one of the same kind.
    for (size_t k = from; k < to; ++k) {
      const std::string& s = t[k].text;
      if (t[k].quoted) {
        error("a text must come last");
        return false;
      }
      if (s.rfind("colour=", 0) == 0) {
        if (!colour(s.substr(7), c)) return false;
      } else if (s.rfind("mono=", 0) == 0) {
        if (!mono(s.substr(5), m)) return false;
      } else {
        error("\"" + s + "\": expected colour=... or mono=...");
        return false;
      }
    }
    return true;
  }

  void attr(const std::vector<Token>& t) {
    if (t.size() < 2) return error("\"attr\" takes colour=... and/or mono=...");
    // Passes the members themselves, so the change lasts for the following lines of this panel.
    // Options ahead of a faulty one stay in force.
    options(t, 1, t.size(), &colour_, &mono_);
  }

  // Turns the raw token into code page 850 bytes, resolving escapes, key names in braces and UTF-8
  // characters. *line is written only at the end, once the whole text has proved valid.
  bool decode_text(const std::string& s, PanelLine* line) {
    std::vector<Byte> out;
    size_t i = 0;
    while (i < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '\\') {
        if (i + 1 >= s.size()) break;
        char e = s[i + 1];
        if (e == '"' || e == '\\') {
          out.push_back(static_cast<Byte>(e));
          i += 2;
          continue;
        }
        // Takes exactly two hex digits, so \x414 is the byte 0x41 followed by the character 4.
        // Control codes, refused as plain characters below, can be written this way.
        if (e == 'x' && i + 3 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
          out.push_back(static_cast<Byte>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
          i += 4;
          continue;
        }
        error("unknown escape in a text (\\\", \\\\ or \\xHH)");
        return false;
      }
      if (c == '{') {
        if (i + 1 < s.size() && s[i + 1] == '{') {
          out.push_back('{');
          i += 2;
          continue;
        }
        size_t close = s.find('}', i + 1);
        if (close == std::string::npos) {
          error("\"{\" without its \"}\" (write {{ for a brace)");
          return false;
        }
        std::string name = s.substr(i + 1, close - i - 1);
        int n = -1;
        if (name.size() == 2 && std::isdigit(static_cast<unsigned char>(name[0])) &&
            std::isdigit(static_cast<unsigned char>(name[1]))) {
          n = (name[0] - '0') * 10 + (name[1] - '0');
          if (n >= kPancompKeyCount) n = -1;
        } else {
          n = pancomp_key_number(name.data(), static_cast<int>(name.size()));
        }
        if (n < 0) {
          error("unknown key name {" + name + "}");
          return false;
        }
        // A key takes eight bytes in the stored text: number 7 becomes @@@@@@07. text_source turns
        // this form back into a name in braces.
        const char* p = "@@@@@@";
        out.insert(out.end(), p, p + 6);
        out.push_back(static_cast<Byte>('0' + n / 10));
        out.push_back(static_cast<Byte>('0' + n % 10));
        i = close + 1;
        continue;
      }
      // One UTF-8 character.
      std::size_t used = 0;
      char32_t cp = 0;
      unsigned char b = 0;
      const Cp850Fit fit =
          cp850_from_utf8_char(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, &used, &cp, &b);
      if (fit == Cp850Fit::kNotUtf8) {
        error("the text is not valid UTF-8");
        return false;
      }
      i += used;
      if (fit == Cp850Fit::kControl) {
        error("write control characters as \\xHH");
        return false;
      }
      if (fit == Cp850Fit::kNoCode) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
        error(std::string("character ") + buf + " does not exist in code page 850");
        return false;
      }
      out.push_back(static_cast<Byte>(b));
    }
    // Counted after decoding: a key name counts as eight characters however long it is in the
    // source, an accented letter as one. The check has to precede the narrowing to uint8_t and the
    // copy into line->text.
    if (out.size() > kPanelTextMax) {
      error("the text holds " + std::to_string(out.size()) + " characters, more than 80");
      return false;
    }
    line->length = static_cast<uint8_t>(out.size());
    // data() of an empty vector may be null, which memcpy must not be given.
    if (!out.empty()) std::memcpy(line->text, out.data(), out.size());
    return true;
  }

  void text_line(const std::vector<Token>& t) {
    if (t.size() < 4 || !t.back().quoted)
      return error("\"line\" takes row, column, options and a quoted text");
    long row = 0, col = 0;
    if (!number(t[1], 0, 255, &row) || !number(t[2], 0, 255, &col)) return;
    PanelLine line;
    line.row = static_cast<uint8_t>(row);
    line.col = static_cast<uint8_t>(col);
    // The line starts from the current attributes; its own options change this copy and leave
    // colour_ and mono_ alone.
    line.colour = colour_;
    line.mono = mono_;
    if (!options(t, 3, t.size() - 1, &line.colour, &line.mono)) return;
    if (!decode_text(t.back().text, &line)) return;
    if (row < 1 || row > 25 || col < 1 || col > 80)
      warning("the line starts outside the 80 x 25 screen");
    cur().lines.push_back(line);
  }

  std::vector<PanelDef>* panels_;
  std::vector<SourceMessage>* messages_;
  int current_ = -1;  // index of the panel being read
  // Valid only while current_ >= 0. The panel is looked up by index because push_back on panels_
  // may move the elements and leave a kept reference dangling.
  PanelDef& cur() { return (*panels_)[static_cast<size_t>(current_)]; }
  bool has_box_ = false;
  bool has_next_ = false;
  uint8_t colour_ = kDefaultColour;
  uint8_t mono_ = kDefaultMono;
  int line_ = 0;
  bool failed_ = false;
};

// Inverse of Parser::colour for every byte value: 0x9E splits into 14, 1 and the top bit, giving
// yellow/blue+blink.
std::string colour_text(uint8_t b) {
  std::string s = std::string(kColourNames[b & 0x0F]) + "/" + kColourNames[(b >> 4) & 7];
  if (b & 0x80) s += "+blink";
  return s;
}

// Writes a form that Parser::mono reads back as the same byte: 10 gives bright+blink, 16 stays 16.
std::string mono_text(uint8_t m) {
  if (m == 0) return "normal";
  if (m > 15) return std::to_string(m);
  std::string s;
  for (int k = 0; k < 4; ++k)
    if (m & (1 << k)) {
      if (!s.empty()) s += "+";
      s += kMonoNames[k];
    }
  return s;
}

// Alternates between a run of plain bytes and the placeholder that ends it; a negative next means
// the rest of the line is plain.
std::string text_source(const PanelLine& line) {
  std::string out = "\"";
  int at = 0;
  while (at < line.length) {
    int next = placeholder_find(line.text, line.length, at);
    int end = next < 0 ? line.length : next;
    for (; at < end; ++at) {
      Byte b = line.text[at];
      // Control bytes and the two invisible characters (soft hyphen, no-break
      // space) are written as escapes so that they can be seen.
      if (b < 0x20 || b == 0x7F || b == 0xF0 || b == 0xFF) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", b);
        out += buf;
      } else if (b == '"' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
      } else if (b == '{') {
        // A single { would open a key name when read back. A } on its own is plain text to
        // decode_text and needs no escape.
        out += "{{";
      } else {
        utf8_append(cp850_to_unicode(b), out);
      }
    }
    if (next >= 0) {
      std::string name(pancomp_key_name(placeholder_number(line.text, next)));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      out += "{" + name + "}";
      at = next + kPlaceholderSize;
    }
  }
  return out + "\"";
}

}  // namespace

// Goes on after errors, so one run reports problems from the whole source, and warnings alone
// still return true. A newline at the very end does not add an empty line. Clears *panels but
// leaves messages already in *messages.
bool panel_source_parse(const std::string& text, std::vector<PanelDef>* panels,
                        std::vector<SourceMessage>* messages) {
  panels->clear();
  Parser parser(panels, messages);
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    parser.line(++number, text.substr(start, end - start));
    start = end + 1;
  }
  parser.finish();
  return !parser.failed();
}

std::string panel_source_write(const std::vector<PanelDef>& panels) {
  std::string out;
  for (const auto& p : panels) {
    if (!out.empty()) out += "\n";
    out += "panel " + std::to_string(p.number) + "\n";
    const PanelHeader& h = p.header;
    out += "  box " + std::to_string(h.top) + " " + std::to_string(h.left) + " " +
           std::to_string(h.bottom) + " " + std::to_string(h.right) + "\n";
    if (h.next != 0) out += "  next " + std::to_string(h.next) + "\n";
    // Must match the attributes Parser::panel starts with, since an attr statement is written only
    // when a line differs from the one before. A panel whose lines are all white on black and
    // normal gets no attr at all.
    uint8_t colour = kDefaultColour, mono = kDefaultMono;
    for (const auto& line : p.lines) {
      if (line.colour != colour || line.mono != mono) {
        colour = line.colour;
        mono = line.mono;
        out += "  attr colour=" + colour_text(colour) + " mono=" + mono_text(mono) + "\n";
      }
      out += "  line " + std::to_string(line.row) + " " + std::to_string(line.col) + " " +
             text_source(line) + "\n";
    }
  }
  return out;
}
