// The printer device on Linux: where the printer byte stream goes.  The
// destination is named by the environment variable DIC_PRINTER, read each
// time it is opened: a path (a file, appended to, or a device such as
// /dev/usb/lp0), or "|command" to pipe the stream into a command run by
// /bin/sh, such as "|lp" or "|lpr -P queue": the user's own choice, opened
// as named.  Unset or empty, the stream is appended to PRN.TXT in the
// working directory (the anchored one, platform/files.h), which other users
// may write: only a regular file there is appended to, never one a link
// leads to, and a new PRN.TXT is made as the dictionary's files are
// (platform/file_modes.h).
//
// One print is one job: the destination is opened at the start of a print
// and closed at its end, so that a spooler gets each print as it ends and a
// file removed in between is made again.
//
// A device (a character or block special file) gets the stream byte for
// byte.  A regular file is read with cat or less, and a command is taken for
// a spooler of today: both get the stream as UTF-8 text pages
// (platform/printer_text.h), unless DIC_PRINTER_RAW=1 asks for the bytes as
// they are.  The command's standard output is thrown away and its standard
// error kept aside, so that neither reaches the program's screen; it runs in
// a process group of its own, so that a Ctrl-C on the terminal is the
// program's alone.
#pragma once

#include <cstddef>
#include <string>

// Why the latest print did not reach its destination whole.
enum class PrinterFault : int {
  kNone,
  kFolder,          // the path names a folder
  kNoFolder,        // a folder on the path does not exist
  kNotFolder,       // a part of the path is not a folder
  kNoPermission,    // not allowed to write there
  kReadOnly,        // on a read-only file system
  kDiskFull,        // no space left (or over quota)
  kNoDevice,        // the device is not there or not connected
  kBusy,            // the device is busy
  kInputOutput,     // the device or disk reported an I/O error
  kNameTooLong,     // the path is too long
  kSystemError,     // another error of the system: system_error holds it
  kNotStarted,      // the command could not be started: system_error
  kCommandFailed,   // the command ended with a non-zero exit_status
  kStoppedReading,  // the command ended well but before reading everything
  kNotRegular,      // PRN.TXT is a link, or not a regular file: not followed
};

struct PrinterPortReport {
  PrinterFault fault = PrinterFault::kNone;
  bool writing = false;       // the fault came after a successful open
  int system_error = 0;       // the errno value, for kSystemError and kNotStarted
  int exit_status = 0;        // the command's exit code, or 128 + the signal that ended it
  std::string destination;    // DIC_PRINTER as given (or PRN.TXT), UTF-8
  std::string place;          // where the print went: a file by its full path, UTF-8
  bool device = false;        // the destination is a device
  std::string command_error;  // the first line the command wrote to stderr, UTF-8; may be empty
};

// Opens the destination for a print (closing one still open first).  False
// when it cannot be opened; printer_port_report() then says why, and the
// bytes written until printer_port_close are dropped.  A command that does
// not exist is found out only at printer_port_close, where its exit status
// is known.
bool printer_port_open();

// Appends size bytes to the stream.  Without printer_port_open the first
// write opens the destination.  After a fault the bytes are dropped.
void printer_port_write(const unsigned char* data, std::size_t size);

// The printer page ended at the line feed written last.  Text gets a form
// feed; a device or a raw destination gets nothing (the stream has no form
// feed of its own).
void printer_port_page_end();

// Hands what is buffered to the destination.
void printer_port_flush();

// True while the print open now has had no fault.
bool printer_port_healthy();

// Ends the print: flushes and closes the destination; for a command, the
// end of its input is closed, the command is waited for and its exit status
// and first line of stderr are looked at.  True when the whole stream
// reached the destination (also when nothing was open); false otherwise, and
// printer_port_report() says why.  Runs by itself when the program ends.
bool printer_port_close();

// The outcome of the latest print (open or closed).
const PrinterPortReport& printer_port_report();
