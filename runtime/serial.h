// The serial line: one UART port set up from a /C option, with a receive
// ring of 512 positions filled by a reader thread standing for the receive
// interrupt.  The ring holds at most 511 bytes; a byte that arrives while it
// is full is dropped.  Bytes are read masked to the line's word length.
#pragma once

#include <cstdint>

#include "platform/serial_port.h"
#include "runtime/counted_string.h"

// Sets up port port_index (0 first, 1 second) with baud and the UART
// line-control byte line_control (word length in bits 0-1, two stop bits in
// bit 2, parity in bits 3-5) and empties the ring.  Returns 1 when the port
// exists and was set up, 0 when it does not, or when baud gives no usable
// divisor or is no standard speed (the caller then starts nothing).  A line
// still open from an earlier call is stopped first.
int serial_open(int baud, int line_control, int port_index);

// The line settings a UART gives for line_control: bits 0-1 word length - 5,
// bit 2 two stop bits, bit 3 parity on, bit 4 even, bit 5 stick parity.
SerialLine serial_line_from_control(int baud, int line_control);

// Starts receiving into the ring (the reader thread).  Does nothing when no
// port was set up.
void serial_start();

// Stops receiving (the reader thread is ended and joined) and puts the port's
// settings back as they were before serial_open.  Safe to call at any time.
void serial_stop();

// The receive interrupt: stores c in the ring unless that would make head
// equal tail, in which case c is dropped.  Called on the reader thread; it
// writes the byte, then head, and never touches tail.
void serial_receive_isr(Byte c);

int16_t serial_has_input();   // 1 when the ring holds a byte, else 0

// The next byte of the ring, masked to the word length (1Fh, 3Fh, 7Fh for 5,
// 6, 7 bits); waits until one is there.
Byte serial_read_char();

// Sends one byte, waiting until the port takes it.
void serial_write_char(Byte c);
