// How much of what was written to the terminal it has not taken yet, so that frames go out only
// when it is about to show the last one (never more than one frame ahead of it).
//
// A device that counts its queue (TIOCOUTQ on a serial line) says so itself. A pseudo-terminal
// does not: its queue (some 14 to 22 KB here, by kernel and by the sizes of the writes) only
// shows when it is full and a write is refused. From the first refusal on the queue is estimated
// as a leaky bucket, set to its capacity at every refusal, draining at a rate first guessed from
// what was written until then and then adjusted: lowered when a write is refused that the
// estimate had room for, raised while none is. Until a first refusal the terminal keeps up and
// nothing is paced, as on any fast terminal.
#pragma once

#include <cstddef>

#include "platform/pc/clock.h"

namespace pc::term {

class OutputPace {
 public:
  // `capacity`: the bytes the queue holds when a write is refused (measured on a pseudo-terminal
  // of our own: pty_queue_capacity), 0 unknown.
  explicit OutputPace(size_t capacity = 0) : capacity_(capacity) {}

  void set_capacity(size_t capacity) { capacity_ = capacity; }
  // `n` bytes accepted at `now`.
  void wrote(size_t n, nanos now);
  // A write found the queue full at `now`, with `current` bytes of the frame on its way
  // written.
  void refused(nanos now, size_t current = 0);
  // What was queued was dropped (tcflush): the queue is empty but for what the reading side
  // had already taken.
  void flushed(nanos now);
  // A frame went out on a slow terminal (paced).
  void frame_sent(nanos now);
  // A device's own count of its queue (TIOCOUTQ).
  void counted(size_t queued, nanos now);

  // Whether the terminal has been slower than the program's output (a write was refused).
  bool slow() const { return slow_; }
  // Bytes a second the terminal takes, as estimated; 0 before the first refusal.
  double rate() const { return rate_; }
  size_t capacity() const { return capacity_; }
  // The estimated queue at `now`: 0 while nothing is known (a fast terminal).
  size_t queued(nanos now) const;
  // When the queue will be near empty (a frame may go out): `now` or later.
  nanos ready_at(nanos now) const;
  // How long what is queued takes to go at the measured rate.
  nanos drain_time(nanos now) const;

 private:
  size_t capacity_;
  bool slow_ = false;
  double rate_ = 0;
  size_t total_ = 0;  // bytes written in the burst since first_write_
  nanos first_write_ = 0, last_write_ = 0;
  nanos changed_at_ = 0;  // the last refusal or raise of the rate
  nanos lowered_at_ = 0;
  // The leaky bucket: `level_` bytes at `level_at_`.
  double level_ = 0;
  nanos level_at_ = 0;
};

// The bytes a pseudo-terminal's queue holds before a write is refused, measured on a pair of
// our own (raw, nobody reading); 0 when none can be opened.
size_t pty_queue_capacity();

}  // namespace pc::term
