// The serial line: one UART port set up from a /C option, with a receive
// ring of 512 positions filled by a reader thread standing for the receive
// interrupt.
#pragma once

#include <cstdint>

#include "runtime/counted_string.h"

// Programs divisor and line control of port port_index (0 first, 1 second).
// Returns 1 when the port exists and was set up, 0 when it does not (the
// caller then starts nothing).
int serial_open(int baud, int line_control, int port_index);
void serial_start();          // starts receiving into the ring
void serial_stop();           // stops receiving, puts the port back as it was
int16_t serial_has_input();   // 1 when the ring holds a byte
Byte serial_read_char();      // next byte, waiting for one
void serial_write_char(Byte c);
