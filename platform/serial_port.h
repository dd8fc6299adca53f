// The Linux side of the serial line: the terminal device standing for a PC
// serial port, its line settings through termios, and a reader thread that
// hands every received byte to a callback (the receive interrupt of the
// run time).  One port is open at a time.
#pragma once

#include <string>

enum class SerialParity { none, odd, even, mark, space };

// Line settings in the terms of the UART: bits per character 5..8, stop bits
// 1 or 2 (the UART's "1.5" for 5-bit characters is given as 2).
struct SerialLine {
  int baud = 0;
  int data_bits = 8;
  SerialParity parity = SerialParity::none;
  int stop_bits = 1;
};

// Device that stands for port port_index (0 first, 1 second): the value of
// DIC_COM1 / DIC_COM2 when set and not empty, else /dev/ttyS0 / /dev/ttyS1.
std::string serial_port_device(int port_index);

// True when baud is a standard line speed (50 .. 115200) the device can be
// set to; 0, 1 and in-between rates are not.
bool serial_port_speed_known(int baud);

// The character-size, parity and stop-bit flags of termios's c_cflag that
// stand for line (kept apart so that they can be checked on devices, like
// pseudo-terminals, that do not keep all of them).
unsigned long serial_port_cflag(const SerialLine& line);

// Opens the device of port_index, remembers its settings and sets it raw to
// line, with DTR and RTS raised.  Returns false, with nothing changed and
// nothing left open, when the device cannot be opened or is not a terminal,
// or when line.baud is not a known speed.  An already open port is closed
// first.
bool serial_port_open(int port_index, const SerialLine& line);

// Starts the reader thread of the open port: every byte received is passed
// to on_byte, on that thread, in order.  Returns false when no port is open
// or the thread could not be started; a running reader is left as it is.
bool serial_port_start(void (*on_byte)(unsigned char));

// Ends the reader thread (it is joined: none is left behind), puts back the
// settings the device had before serial_port_open and closes it.  Does
// nothing when no port is open.
void serial_port_close();

// Sends one byte, waiting until the device takes it.  Nothing happens when
// no port is open or the device has gone away.
void serial_port_write(unsigned char c);
