// The CPU's port instructions on the emulated card.
#include "ports.h"

#include "machine.h"
#include "platform/pc/video.h"

void outportb(unsigned port, unsigned char value) { write_port(port, value); }

unsigned char inportb(unsigned port) {
  if (port != INPUT_STATUS_PORT) return read_port(port);
  pc::nanos ready_at = -1;
  unsigned char value = read_input_status(pc::now(), ready_at);
  // The card may give a time to wait for before answering; waiting there presents due frames and
  // advances the clock instead of spinning.
  if (ready_at >= 0) pc::wait_until(ready_at);
  return value;
}
