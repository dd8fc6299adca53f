// Raw byte input from standard input, for the places that read it without
// the screen library: the plain terminal and the headless console reading
// standard input, and the key waits of key_poll.h.
#pragma once

// True when a byte can be read within `milliseconds` (-1: wait as long as it
// takes), or the input has ended, which the read then tells; interrupted
// waits are resumed.
bool stdin_input_within(int milliseconds);

// The next byte of standard input (0..255), waiting for it; -1 at end of
// input or on an error.
int stdin_read_byte();

class KeyDecoder;

// Reads one key press into decoder: its first byte, waiting for it, then the
// rest of an escape sequence or of a UTF-8 character, which arrive with it
// (Esc alone does not: the Esc delay settles it). Characters the decoder
// drops are counted in it (take_beeps). Result: the bytes read, 0 when the
// input had ended (what was held is settled).
int stdin_read_key(KeyDecoder& decoder);
