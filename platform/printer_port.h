// The printer device on Linux: where the printer byte stream goes.  The
// destination is named by the environment variable DIC_PRINTER when the
// stream is first written: a path (a file, appended to, or a device such as
// /dev/usb/lp0), or "|command" to pipe the stream into a command such as
// "|lp".  Unset or empty, the stream is appended to PRN.TXT in the working
// directory.  Bytes pass unchanged.
#pragma once

#include <cstddef>

// Appends size bytes to the stream, opening the destination on first use.
// Errors of the destination are not reported: a destination that cannot be
// opened swallows the bytes until printer_port_close.
void printer_port_write(const unsigned char* data, std::size_t size);

// Hands what is buffered to the destination.
void printer_port_flush();

// Flushes and closes the destination (for a command: waits for it to end).
// The next write opens the destination again, reading DIC_PRINTER anew.
// Runs by itself when the program ends.
void printer_port_close();
