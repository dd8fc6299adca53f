// The printer stream turned into UTF-8 text pages.
#include "platform/printer_text.h"

#include "platform/cp850.h"

namespace {

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kFormFeed = 0x0C;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

// The escape commands of the printer stream that take one argument byte
// (expanded on/off, superscript/subscript, underline on/off); every other
// command is the letter alone.
bool takes_argument(unsigned char command) { return command == 'W' || command == 'S' || command == '-'; }

}  // namespace

void PrinterTextFilter::feed(const unsigned char* data, std::size_t size, std::string& out) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    switch (state_) {
      case State::kEscape:
        state_ = takes_argument(c) ? State::kArgument : State::kText;
        continue;
      case State::kArgument:
        state_ = State::kText;
        continue;
      case State::kText:
        break;
    }
    if (c == kEscape) {
      state_ = State::kEscape;
    } else if (c == kLineFeed) {
      if (line_has_text_) {
        out += '\n';
        line_has_text_ = false;
      } else {
        ++held_line_feeds_;
      }
    } else if (c == kFormFeed) {
      end_page(out);
    } else if ((c >= 0x20 && c != kDelete) || c == kTab) {
      character(c, out);
    }
    // CR, SI, DC2 and the other control bytes carry nothing for a spooler.
  }
}

void PrinterTextFilter::character(unsigned char code, std::string& out) {
  out.append(static_cast<std::size_t>(held_line_feeds_), '\n');
  held_line_feeds_ = 0;
  utf8_append(cp850_to_unicode(code), out);
  line_has_text_ = true;
  page_has_text_ = true;
}

void PrinterTextFilter::end_page(std::string& out) {
  held_line_feeds_ = 0;
  if (!page_has_text_) return;
  if (line_has_text_) out += '\n';
  out += '\f';
  line_has_text_ = false;
  page_has_text_ = false;
}

void PrinterTextFilter::finish(std::string& out) {
  end_page(out);
  state_ = State::kText;
}
