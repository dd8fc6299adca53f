// Start-up: the video probe, the resume file and the options.  The ways
// out and the return-point stack are in program_end.cpp, apart, so that a
// program that never starts the run-time (a module of another program's)
// can take the table layer's error exit without the console.
#include "runtime/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/exact_file.h"
#include "platform/terminal_style.h"
#include "runtime/counted_string.h"
#include "runtime/error_numbers.h"
#include "runtime/serial.h"

int16_t colour_mode = 1;

namespace {

void (*resume_screen)(const uint16_t* cells, int count) = nullptr;

// Resume file: 2000 cells of (character, attribute), then the variable area.
constexpr int kScreenCells = 80 * 25;
constexpr int kScreenImageBytes = kScreenCells * 2;
static_assert(kScreenImageBytes == 4000);

void read_resume_file(const char* name, void* var_start, void* var_end) {
  int fd = exact_file_open(name);
  if (fd < 0) error_exit(kErrorResumeFile);
  // How much was read is not looked at: a short file leaves the rest of the
  // screen copy and of the variable area as they were.
  Byte image[kScreenImageBytes];
  long got = exact_file_read(fd, image, sizeof image);
  uint16_t cells[kScreenCells];
  int count = 0;
  // The low byte is the character and the high byte the attribute: bytes 41h, 1Fh become cell
  // 1F41h. An odd last byte is dropped, and a read count of zero or less gives no cells.
  for (long i = 0; i + 1 < got; i += 2) cells[count++] = static_cast<uint16_t>(image[i] | image[i + 1] << 8);
  if (resume_screen != nullptr) resume_screen(cells, count);
  if (var_end != nullptr && var_end > var_start) {
    std::size_t size = static_cast<std::size_t>(static_cast<Byte*>(var_end) - static_cast<Byte*>(var_start));
    // Continues behind the screen image on the same descriptor and overwrites the variables byte
    // for byte, so the block's layout must match the one that was saved.
    exact_file_read(fd, var_start, size);
  }
  if (exact_file_close(fd) != 0) error_exit(kErrorResumeFile);
  if (exact_file_delete(name) != 0) error_exit(kErrorResumeFile);
}

// /C[+]baud,parity,data,stop.  A malformed option starts nothing.
void serial_option(const char* arg) {
  // The first option that opens a port wins; after a failed one the flag is still 0, so a later /C
  // gets its try.
  if (serial_active == 1) return;
  int port_index = 0;
  const char* text = arg + 2;
  if (*text == '+') {
    port_index = 1;
    ++text;
  }
  int baud = -1;
  char parity = 'N';
  int data_bits = 0;
  int stop_bits = 0;
  // All four fields must convert. %c skips no blanks, so the parity letter has to follow its comma
  // directly; text after the stop bits is ignored.
  if (std::sscanf(text, "%d,%c,%d,%d", &baud, &parity, &data_bits, &stop_bits) != 4) return;
  if (baud < 0 || data_bits < 5 || data_bits > 8 || stop_bits < 1 || stop_bits > 2) return;
  int parity_bits = 0;
  if (parity == 'E' || parity == 'e') parity_bits = 0x18;
  if (parity == 'O' || parity == 'o') parity_bits = 0x08;
  // Parity letters other than E and O leave the parity bits 0. Example: 9600,E,7,1 gives 0 + 18h +
  // 2 = 1Ah.
  int line_control = (stop_bits - 1) * 4 + parity_bits + data_bits - 5;
  if (serial_open(baud, line_control, port_index) == 0) return;
  serial_start();
  serial_active = 1;
}

}  // namespace

void runtime_start(int argc, char** argv, void* var_area_start, void* var_area_end) {
  // Video probe: the console stands for the adapter; a terminal without
  // colours (or NO_COLOR set) is the monochrome one.
  console_set_lost_cleanup(runtime_cleanup);
  console_start();
  bool colour = console_has_colours() && colours_wanted();
  colour_mode = colour ? 1 : 0;

  int first_option = 1;
  // Recognised only as the first argument and with a file name after it; options are then scanned
  // from argv[3].
  if (argc >= 3 && std::strcmp(argv[1], "-p") == 0) {
    read_resume_file(argv[2], var_area_start, var_area_end);
    first_option = 3;
  }
  for (int i = first_option; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '/') continue;
    switch (arg[1]) {
      case 'C':
      case 'c': serial_option(arg); break;
      case 'M':
      // Options are scanned after the colour probe, so this overrides its result.
      case 'm': colour_mode = 0; break;
      default: break;
    }
  }
}

void runtime_set_resume_screen(void (*load)(const uint16_t* cells, int count)) { resume_screen = load; }
