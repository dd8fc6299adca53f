// The printer page model and its attribute table.
#include "screen/printer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp850.h"
#include "platform/printer_port.h"
#include "runtime/error_numbers.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "screen/keyboard.h"
#include "screen/saved_area.h"
#include "screen/screen_output.h"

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

// Why a print failed, in the library's Castilian (CP850); %d takes the
// system's error number or the command's exit status.
struct FaultText {
  PrinterFault fault;
  const char* text;
};

const FaultText kFaultTexts[] = {
    {PrinterFault::kFolder, "es una carpeta"},
    {PrinterFault::kNoFolder, "no existe la carpeta"},
    {PrinterFault::kNotFolder, "la ruta no es v\xA0lida"},
    {PrinterFault::kNoPermission, "sin permiso de escritura"},
    {PrinterFault::kReadOnly, "disco de s\xA2lo lectura"},
    {PrinterFault::kDiskFull, "disco lleno"},
    {PrinterFault::kNoDevice, "el dispositivo no est\xA0 conectado"},
    {PrinterFault::kBusy, "el dispositivo est\xA0 ocupado"},
    {PrinterFault::kInputOutput, "error de entrada/salida"},
    {PrinterFault::kNameTooLong, "nombre demasiado largo"},
    {PrinterFault::kSystemError, "error %d del sistema"},
    {PrinterFault::kNotStarted, "no se pudo ejecutar la orden (error %d)"},
    {PrinterFault::kCommandFailed, "la orden termin\xA2 con el c\xA2" "digo %d"},
    {PrinterFault::kStoppedReading, "la orden dej\xA2 de leer"},
    {PrinterFault::kNotRegular, "es un enlace o no es un fichero"},
};

constexpr char kMessageStart[] = " Impresora ";
constexpr char kMessageEnd[] = ". Pulse una tecla.";
// A destination's name is cut no shorter than this to make room for the
// reason.
constexpr std::size_t kShortestName = 16;

// UTF-8 text from outside (an environment variable, a command's output) as
// CP850 for the screen; what CP850 lacks, and control characters, show as
// "?".
std::string to_cp850(const std::string& utf8) {
  std::string out;
  cp850_from_utf8(utf8, Cp850Lack::kMark, &out);
  return out;
}

std::string fault_reason(const PrinterPortReport& r) {
  const char* text = "";
  for (const FaultText& t : kFaultTexts)
    if (t.fault == r.fault) text = t.text;
  char reason[96];
  std::snprintf(reason, sizeof reason, text,
                r.fault == PrinterFault::kCommandFailed ? r.exit_status : r.system_error);
  std::string out = reason;
  const bool from_command = r.fault == PrinterFault::kCommandFailed || r.fault == PrinterFault::kStoppedReading;
  if (from_command && !r.command_error.empty()) {
    // The command's own words say most; its exit status goes before them.
    if (r.fault == PrinterFault::kCommandFailed) {
      std::snprintf(reason, sizeof reason, "c\xA2" "digo %d: ", r.exit_status);
      out = reason;
    } else {
      out += ": ";
    }
    out += to_cp850(r.command_error);
  } else if (r.writing && !from_command && r.fault != PrinterFault::kNotStarted) {
    out += " al escribir";
  }
  return out;
}

// The message of line 25: " Impresora <name>: <reason>. Pulse una tecla." in
// 80 columns.  The name gives way first (a command keeps its beginning, a
// path its end), then the reason.
std::string fault_message(const PrinterPortReport& r) {
  std::string name = to_cp850(r.destination);
  std::string reason = fault_reason(r);
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  const std::size_t room = kScreenCols - (sizeof kMessageStart - 1) - 2 - (sizeof kMessageEnd - 1);
  if (name.size() + reason.size() > room) {
    const std::size_t keep = std::max(kShortestName, room > reason.size() ? room - reason.size() : 0);
    if (name.size() > keep) {
      if (name[0] == '|')
        name = name.substr(0, keep - 3) + "...";
      else
        name = "..." + name.substr(name.size() - (keep - 3));
    }
    if (name.size() + reason.size() > room) reason.resize(room - name.size());
  }
  return kMessageStart + name + ": " + reason + kMessageEnd;
}

// Shows the message on line 25 in the error attribute, waits for a key
// pressed after it appeared and puts line 25 and the cursor back.
void show_fault(const PrinterPortReport& r) {
  const std::string text = fault_message(r);
  Byte line[1 + kScreenCols];
  line[0] = kScreenCols;
  std::memset(line + 1, ' ', kScreenCols);
  std::memcpy(line + 1, text.data(), std::min<std::size_t>(text.size(), kScreenCols));
  SavedArea under;
  const bool saved = area_save(&under, kScreenRows, 1, 1, kScreenCols) != 0;
  const int row = cursor_row, col = cursor_col;
  const Byte attr[3] = {2, 0x1B, static_cast<Byte>(colour_mode ? 0xCF : 0xF0)};
  key_discard_typed_ahead();
  say_at(line, kScreenRows, 1, attr);
  cursor_set(kScreenRows, std::min<int>(static_cast<int>(text.size()) + 1, kScreenCols));
  beep();
  key_wait_any();
  if (saved) {
    area_restore(&under);
    area_free(&under);
  }
  cursor_set(row, col);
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
  if (line == 1) printer_port_page_end();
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
    error_exit(kErrorPrinterPosition);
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

bool print_job_start() {
  if (printer_port_open()) return true;
  printer_port_close();
  show_fault(printer_port_report());
  return false;
}

bool print_job_ok() { return printer_port_healthy(); }

bool print_job_end() {
  if (printer_port_close()) return true;
  show_fault(printer_port_report());
  return false;
}

CountedString print_job_place() {
  return string_from_text(to_cp850(printer_port_report().place).c_str());
}

bool print_job_to_file() {
  const PrinterPortReport& r = printer_port_report();
  return !r.device && (r.destination.empty() || r.destination[0] != '|');
}
