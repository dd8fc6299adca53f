// The printer stream as plain text, for a spooler of today.  The printer
// stream is meant for a dot-matrix printer: CP850 characters, CR LF line
// ends and Epson-style attribute sequences (SI and DC2, ESC with a command
// letter and, for W, S and -, one argument byte).  A spooler such as lp
// expects UTF-8 text instead, with form feeds between pages.  The filter
// turns the one into the other: characters as UTF-8, attribute sequences and
// other control bytes left out, lines ended by LF alone, and a form feed at
// the end of every page that holds anything.  Blank lines just before a page
// end are dropped, as the form feed passes over them anyway.
#pragma once

#include <cstddef>
#include <string>

class PrinterTextFilter {
 public:
  // Converts size bytes of the printer stream, appending the text to out.
  // A sequence may be split between calls.  A form feed in the stream ends
  // the page as end_page does.
  void feed(const unsigned char* data, std::size_t size, std::string& out);

  // The page ends with the line feed fed last.  Nothing is written for a
  // page that holds no character yet.
  void end_page(std::string& out);

  // The end of the stream: the last page is ended as by end_page (a line
  // without its line feed gets one first).
  void finish(std::string& out);

 private:
  enum class State { kText, kEscape, kArgument };
  void character(unsigned char code, std::string& out);

  State state_ = State::kText;
  bool line_has_text_ = false;  // a character since the last line feed
  bool page_has_text_ = false;  // a character since the page began
  int held_line_feeds_ = 0;     // line feeds of blank lines not yet written
};
