// The serial line on a pseudo-terminal standing for the port.
#include "runtime/serial.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/runtime/pty_pair.h"

namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the ring holds a byte, so that a lost byte fails the
// test instead of hanging serial_read_char.
bool wait_for_input() {
  // 5000 rounds of at least 1 ms give a byte five seconds or more to arrive.
  for (int i = 0; i < 5000; ++i) {
    if (serial_has_input()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// A joined thread may linger in /proc for a moment after the join.
bool wait_for_threads(int count) {
  for (int i = 0; i < 2000; ++i) {
    if (thread_count() == count) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Compares the flags and both speeds; the control characters in c_cc are left out.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// Both port variables name the same pseudo-terminal, so either port index reaches it. The thread
// count is taken before a reader exists and is the baseline for later checks.
class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty.master, 0) << "no pseudo-terminal";
    setenv("DIC_COM1", pty.slave_name.c_str(), 1);
    setenv("DIC_COM2", pty.slave_name.c_str(), 1);
    threads_before = thread_count();
  }
  void TearDown() override {
    // The pty member is destroyed after TearDown, so the line is stopped while its slave end is
    // still open here.
    serial_stop();
    unsetenv("DIC_COM1");
    unsetenv("DIC_COM2");
  }
  PtyPair pty;
  int threads_before = 0;
};

// Every bit of the line-control byte down to the termios flags.  Pseudo-
// terminals keep neither the word length nor the parity enable, so this is
// where those are seen.
TEST(SerialLineControl, DecodesToTermiosFlags) {
  // Bits 0 and 1 hold the word length less 5, bit 2 asks for two stop bits, and bits 3 to 5 select
  // the parity. 0x1A is binary 011 0 10: even parity, one stop bit and 5 + 2 = 7 data bits.
  struct Case {
    int line_control;
    int data_bits;
    SerialParity parity;
    int stop_bits;
    tcflag_t cflag;
  };
  const Case cases[] = {
      {0x03, 8, SerialParity::none, 1, CS8},                    // /C9600,N,8,1
      {0x1A, 7, SerialParity::even, 1, CS7 | PARENB},           // /C+1200,E,7,1
      {0x0A, 7, SerialParity::odd, 1, CS7 | PARENB | PARODD},   // O
      {0x07, 8, SerialParity::none, 2, CS8 | CSTOPB},
      {0x00, 5, SerialParity::none, 1, CS5},
      {0x1D, 6, SerialParity::even, 2, CS6 | PARENB | CSTOPB},
      {0x2B, 8, SerialParity::mark, 1, CS8 | PARENB | PARODD | CMSPAR},
      {0x3B, 8, SerialParity::space, 1, CS8 | PARENB | CMSPAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_control);
    SerialLine line = serial_line_from_control(9600, c.line_control);
    EXPECT_EQ(line.data_bits, c.data_bits);
    EXPECT_EQ(line.parity, c.parity);
    EXPECT_EQ(line.stop_bits, c.stop_bits);
    EXPECT_EQ(serial_port_cflag(line), c.cflag);
  }
}

// Opens the line with several settings on both ports and reads the result back through the test's
// own slave descriptor.
TEST_F(SerialLineTest, OpenSetsSpeedAndLineOnTheChosenPort) {
  struct Case {
    const char* name;
    int baud, line_control, port_index;
    speed_t speed;
    bool two_stop, odd;
    const char* unused_env;  // the other port's variable, pointed nowhere
  };
  const Case cases[] = {
      {"/C9600,N,8,1", 9600, 0x03, 0, B9600, false, false, "DIC_COM2"},
      {"/C+1200,E,7,1", 1200, 0x1A, 1, B1200, false, false, "DIC_COM1"},
      {"/C+2400,O,8,2", 2400, 0x0F, 1, B2400, true, true, "DIC_COM1"},
      {"/C115200,o,7,1", 115200, 0x0A, 0, B115200, false, true, "DIC_COM2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the other variable pointing nowhere, opening the wrong port fails instead of reaching
    // the same terminal by chance.
    setenv(c.unused_env, "/nonexistent/tty", 1);
    ASSERT_EQ(serial_open(c.baud, c.line_control, c.port_index), 1);
    termios t = pty.settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    // The line must be raw: no line editing, echo or signal characters, and below no stripping of
    // the eighth bit, no change of CR to LF and no XON/XOFF on output.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ISTRIP | ICRNL | IXON), 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    // Only the 8-bit case without parity is checked for these flags, since a pseudo-terminal does
    // not keep the others.
    if (c.line_control == 0x03) {
      EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), tcflag_t{CS8});
    }
    serial_stop();
    // Restored because the next case may use this port.
    setenv(c.unused_env, pty.slave_name.c_str(), 1);
  }
}

// After a refused open, serial_start must start no reader, and for a bad rate the port's settings
// must stay as they were. Plausible rates such as 14400 are refused too.
TEST_F(SerialLineTest, UnusableRateOrMissingDeviceStartsNothing) {
  const termios before = pty.settings();
  for (int baud : {0, 1, -9600, 1000, 14400, 230400}) {
    SCOPED_TRACE(baud);
    EXPECT_EQ(serial_open(baud, 0x03, 0), 0);
    serial_start();
    EXPECT_TRUE(same_settings(pty.settings(), before));
    EXPECT_EQ(thread_count(), threads_before);
    serial_stop();
  }
  // The first path cannot be opened at all; /dev/null can, but it is not a terminal.
  for (const char* device : {"/nonexistent/tty", "/dev/null"}) {
    SCOPED_TRACE(device);
    setenv("DIC_COM1", device, 1);
    EXPECT_EQ(serial_open(9600, 0x03, 0), 0);
    serial_start();
    EXPECT_EQ(thread_count(), threads_before);
    serial_stop();
  }
}

TEST_F(SerialLineTest, BytesFromTheFarEndArriveInOrder) {
  ASSERT_EQ(serial_open(9600, 0x03, 0), 1);
  serial_start();
  EXPECT_EQ(serial_has_input(), 0);
  // The explicit length keeps the NUL inside the text. CR, LF and 0x03 are bytes that a terminal
  // not in raw mode could change or take as a command.
  const std::string sent("AB\xC1\x00\xFF\r\n\x03", 8);
  pty.send(sent);
  for (char expected : sent) {
    ASSERT_TRUE(wait_for_input());
    EXPECT_EQ(serial_read_char(), static_cast<Byte>(expected));
  }
  EXPECT_EQ(serial_has_input(), 0);
}

// Bits above the word length are cleared on the way in: with 7 data bits 0xC1 becomes 0x41, with 5
// bits 0xFF becomes 0x1F, and with 8 bits nothing changes.
TEST_F(SerialLineTest, BytesAreMaskedToTheWordLength) {
  struct Case {
    int line_control;
    Byte sent, read;
  };
  const Case cases[] = {
      {0x1A, 0xC1, 0x41}, {0x00, 0xFF, 0x1F}, {0x01, 0xFF, 0x3F}, {0x03, 0xC1, 0xC1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_control);
    ASSERT_EQ(serial_open(9600, c.line_control, 0), 1);
    serial_start();
    pty.send(std::string(1, static_cast<char>(c.sent)));
    ASSERT_TRUE(wait_for_input());
    EXPECT_EQ(serial_read_char(), c.read);
    serial_stop();
  }
}

// The ring is fed through the interrupt entry directly (no reader running),
// so that the number of bytes waiting is exact.
TEST_F(SerialLineTest, RingHolds511AndDropsThe512th) {
  // serial_start is deliberately not called, so the loop below is the only source of bytes.
  ASSERT_EQ(serial_open(9600, 0x03, 0), 1);
  // Counting modulo 251 keeps the values from repeating every 256 bytes, so a position wrong by
  // 256 would show. The last byte finds the ring full and is dropped, and the 511 older ones stay
  // in order.
  for (int i = 0; i < 512; ++i) serial_receive_isr(static_cast<Byte>(i % 251));
  for (int i = 0; i < 511; ++i) {
    ASSERT_EQ(serial_has_input(), 1) << i;
    ASSERT_EQ(serial_read_char(), static_cast<Byte>(i % 251)) << i;
  }
  EXPECT_EQ(serial_has_input(), 0);

  // Positions now wrap from 512 to 1.
  for (Byte b : {0x10, 0x20, 0x30}) serial_receive_isr(b);
  for (Byte b : {0x10, 0x20, 0x30}) EXPECT_EQ(serial_read_char(), b);
  EXPECT_EQ(serial_has_input(), 0);
}

// The second byte has its high bit set and must arrive unchanged under 8 data bits.
TEST_F(SerialLineTest, WrittenByteReachesTheFarEnd) {
  ASSERT_EQ(serial_open(9600, 0x03, 0), 1);
  serial_start();
  serial_write_char('Z');
  serial_write_char(0xC1);
  EXPECT_EQ(pty.receive(2), "Z\xC1");
}

TEST_F(SerialLineTest, StopEndsTheReaderAndRestoresTheSettings) {
  const termios before = pty.settings();
  ASSERT_EQ(serial_open(9600, 0x03, 0), 1);
  serial_start();
  // Shows that opening really changed the settings; without this the later comparison with the old
  // ones would prove nothing.
  EXPECT_FALSE(same_settings(pty.settings(), before));
  EXPECT_EQ(thread_count(), threads_before + 1);
  serial_stop();
  EXPECT_TRUE(same_settings(pty.settings(), before));
  // Polled rather than compared once, because the ended thread can still be listed for a moment.
  EXPECT_TRUE(wait_for_threads(threads_before));
  serial_stop();  // a second stop is harmless
  EXPECT_TRUE(same_settings(pty.settings(), before));
}

// A signal the program waits for (user break, window size) must not be
// taken by the reader.
TEST_F(SerialLineTest, ReaderLeavesSignalsToTheProgram) {
  ASSERT_EQ(serial_open(9600, 0x03, 0), 1);
  serial_start();
  auto masks = other_thread_signal_masks();
  // The reader must be the only thread besides the main one, so that the single mask is known to
  // be its own.
  ASSERT_EQ(masks.size(), 1u);
  for (int sig : {SIGINT, SIGWINCH, SIGTERM, SIGCHLD}) {
    SCOPED_TRACE(sig);
    // Signal n is bit n - 1 of the mask: SIGINT, number 2, is tested with 1 << 1.
    EXPECT_NE(masks[0] & (1ull << (sig - 1)), 0u);
  }
}

// Stopping must end the reader even when the other side of the line is gone.
TEST_F(SerialLineTest, StopAfterTheFarEndHungUp) {
  ASSERT_EQ(serial_open(9600, 0x03, 0), 1);
  serial_start();
  pty.send("x");
  // The byte has to be in the ring before the hang-up, or it could be lost with the terminal.
  ASSERT_TRUE(wait_for_input());
  pty.hang_up();
  serial_stop();
  EXPECT_TRUE(wait_for_threads(threads_before));
  EXPECT_EQ(serial_read_char(), 'x');  // what was received stays readable
}

}  // namespace
