// The printer page model and its attribute table.
#include "screen/printer.h"

#include <cstdint>

#include "platform/printer_port.h"
#include "runtime/numbers.h"
#include "runtime/program.h"

namespace {

struct PrinterAttribute {
  Byte letter;
  Byte on[3];
  int on_size;
  Byte off[3];
  int off_size;
};

// The Epson-style sequences, in the order they are switched.
const PrinterAttribute kAttributes[] = {
    {'C', {0x0F}, 1, {0x12}, 1},                          // condensed
    {'E', {0x1B, 0x57, 0x01}, 3, {0x1B, 0x57, 0x00}, 3},  // expanded
    {'D', {0x1B, 0x47}, 2, {0x1B, 0x48}, 2},              // double-strike
    {'B', {0x1B, 0x45}, 2, {0x1B, 0x46}, 2},              // emphasized
    {'1', {0x1B, 0x53, 0x30}, 3, {0x1B, 0x54}, 2},        // superscript
    {'2', {0x1B, 0x53, 0x31}, 3, {0x1B, 0x54}, 2},        // subscript
    {'S', {0x1B, 0x2D, 0x31}, 3, {0x1B, 0x2D, 0x00}, 3},  // underline
};
constexpr int kAttributeCount = sizeof kAttributes / sizeof kAttributes[0];
static_assert(kAttributeCount == 7);

int16_t page_length = 66;
int16_t line = 1;
int16_t column = 1;
bool attribute_on[kAttributeCount] = {};
bool requested[kAttributeCount] = {};

Byte upper(Byte c) { return c >= 'a' && c <= 'z' ? static_cast<Byte>(c - 'a' + 'A') : c; }

void write_bytes(const Byte* data, int size) {
  for (int k = 0; k < size; ++k) print_char(data[k]);
}

}  // namespace

double print_page_length() { return page_length; }
double print_line() { return line; }
void print_set_page_length(double n) { page_length = num_to_int16(n); }
void print_set_line(double n) { line = num_to_int16(n); }

void print_char(Byte c) { printer_port_write(&c, 1); }

void print_newline() {
  print_char(0x0D);
  print_char(0x0A);
  line = static_cast<int16_t>(line + 1);
  column = 1;
  if (page_length != 0 && line > page_length) line = 1;
}

void print_string(ConstCountedString s) { write_bytes(s + 1, cs_len(s)); }

void print_attributes(ConstCountedString attr) {
  for (int i = 1; i <= cs_len(attr); ++i)
    for (int k = 0; k < kAttributeCount; ++k)
      if (kAttributes[k].letter == upper(attr[i])) requested[k] = true;
  for (int k = 0; k < kAttributeCount; ++k) {
    const PrinterAttribute& a = kAttributes[k];
    if (!attribute_on[k] && requested[k]) write_bytes(a.on, a.on_size);
    if (attribute_on[k] && !requested[k]) write_bytes(a.off, a.off_size);
    attribute_on[k] = requested[k];
    requested[k] = false;
  }
}

void print_at(ConstCountedString text, int line_wanted, int col_wanted, ConstCountedString attr) {
  auto to_line = static_cast<int16_t>(line_wanted);
  auto to_col = static_cast<int16_t>(col_wanted);
  if (to_line < 1 || to_col < 1 || (page_length != 0 && to_line > page_length))
    error_exit(11);
  bool fed = false;
  // Without paging, a line above the current one would be reached only when
  // the 16-bit line counter wraps round, after some 65000 line feeds: one
  // line feed is written instead, and the new line counts as the one asked.
  if (page_length == 0 && to_line < line) {
    print_newline();
    line = to_line;
    fed = true;
  }
  while (line != to_line) {
    print_newline();
    fed = true;
  }
  if (fed) printer_port_flush();
  static const Byte kNone[1] = {0};
  static const Byte kBlank[2] = {1, ' '};
  while (column < to_col) {
    print_attributes(kNone);
    print_string(kBlank);
    column = static_cast<int16_t>(column + 1);
  }
  print_attributes(attr);
  print_string(text);
  column = static_cast<int16_t>(column + cs_len(text));
}
