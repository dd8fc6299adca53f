// The serial line over the platform's serial port.  The UART's line-control
// byte is decoded here into line settings.  The reader thread stands for the
// receive interrupt handler (producer: writes the byte, then head); the
// program is the consumer (reads head, writes tail).  Atomics on head and
// tail take the place of disabling interrupts around them.
#include "runtime/serial.h"

#include <atomic>

#include "platform/serial_port.h"

namespace {

constexpr uint16_t kRingPositions = 512;   // positions 1..512
constexpr int kUartClock = 115200;          // baud at divisor 1

Byte ring[kRingPositions + 1];
// Position of the last byte stored and of the last byte taken; equal means
// empty.  Release/acquire order makes the byte visible before its head.
std::atomic<uint16_t> head{1};
std::atomic<uint16_t> tail{1};

int line_control_in_use = 3;
bool port_set_up = false;

constexpr Byte kWordMask[4] = {0x1F, 0x3F, 0x7F, 0xFF};

uint16_t next_position(uint16_t p) { return p == kRingPositions ? 1 : p + 1; }

}  // namespace

SerialLine serial_line_from_control(int baud, int line_control) {
  SerialLine line;
  line.baud = baud;
  line.data_bits = 5 + (line_control & 0x03);
  line.stop_bits = (line_control & 0x04) ? 2 : 1;
  if (line_control & 0x08) {
    bool even = (line_control & 0x10) != 0;
    if (line_control & 0x20)  // stick parity: the bit is fixed
      line.parity = even ? SerialParity::space : SerialParity::mark;
    else
      line.parity = even ? SerialParity::even : SerialParity::odd;
  }
  return line;
}

int serial_open(int baud, int line_control, int port_index) {
  serial_stop();
  // A divisor must fit the UART's 16-bit latch and not be 0: that rules out
  // 0, 1 and anything faster than the clock.
  if (baud <= 0) return 0;
  int divisor = kUartClock / baud;
  if (divisor < 1 || divisor > 0xFFFF) return 0;
  if (!serial_port_speed_known(baud)) return 0;

  line_control &= 0x7F;  // the divisor latch bit is the UART's, not the line's
  if (!serial_port_open(port_index == 0 ? 0 : 1, serial_line_from_control(baud, line_control)))
    return 0;
  line_control_in_use = line_control;
  head.store(1);
  tail.store(1);
  port_set_up = true;
  return 1;
}

void serial_start() {
  if (port_set_up) serial_port_start(serial_receive_isr);
}

void serial_stop() {
  if (!port_set_up) return;
  serial_port_close();
  port_set_up = false;
}

void serial_receive_isr(Byte c) {
  uint16_t h = head.load(std::memory_order_relaxed);
  uint16_t next = next_position(h);
  if (next == tail.load(std::memory_order_acquire)) return;  // full: dropped
  ring[next] = c;
  head.store(next, std::memory_order_release);
  head.notify_one();
}

int16_t serial_has_input() {
  return head.load(std::memory_order_acquire) != tail.load(std::memory_order_relaxed) ? 1 : 0;
}

Byte serial_read_char() {
  uint16_t t = tail.load(std::memory_order_relaxed);
  for (;;) {
    uint16_t h = head.load(std::memory_order_acquire);
    if (h != t) break;
    head.wait(h, std::memory_order_acquire);
  }
  t = next_position(t);
  Byte c = ring[t];
  tail.store(t, std::memory_order_release);
  return c & kWordMask[line_control_in_use & 0x03];
}

void serial_write_char(Byte c) { serial_port_write(c); }
